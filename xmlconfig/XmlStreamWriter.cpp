#include "xmlconfig/XmlStreamWriter.h"

#include <utility>

#include "common/text/Text.h"

namespace quillbox {

namespace {

constexpr std::size_t kFlushSize = 64 * 1024;

// The printer's escaping of element text: only these three are replaced.
void AppendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
}

}  // namespace

bool XmlStreamWriter::Open(std::string_view path) {
    buffer_.clear();
    open_.clear();
    flushed_ = 0;
    justOpened_ = false;
    piece_ = false;
    failed_ = !file_.Open(path, fileMode_);
    if (!failed_) {
        Put("<?xml version='1.0' encoding='UTF-8' ?>");
    }
    return !failed_;
}

void XmlStreamWriter::OpenPiece(std::size_t depth) {
    file_.Discard();
    buffer_.clear();
    open_.assign(depth, std::string("-"));
    flushed_ = 0;
    justOpened_ = false;
    failed_ = false;
    piece_ = true;
}

std::string XmlStreamWriter::TakePiece() {
    return std::exchange(buffer_, std::string());
}

void XmlStreamWriter::Raw(std::string_view bytes) {
    if (failed_) {
        return;
    }
    SealStart();
    Put(bytes);
}

void XmlStreamWriter::CopyRaw(const platform::File& source, std::uint64_t offset,
                              std::uint64_t length) {
    if (failed_ || piece_) {
        failed_ = true;
        return;
    }
    SealStart();
    Flush();
    if (!failed_ && !file_.CopyFrom(source, offset, length)) {
        failed_ = true;
    }
    flushed_ += length;
}

void XmlStreamWriter::SealStart() {
    if (justOpened_) {
        Put(">");
        justOpened_ = false;
    }
}

void XmlStreamWriter::NewLine() {
    buffer_ += '\n';
    buffer_.append(open_.size() * 4, ' ');
}

void XmlStreamWriter::Put(std::string_view bytes) {
    buffer_.append(bytes);
    if (!piece_ && buffer_.size() >= kFlushSize) {
        Flush();
    }
}

void XmlStreamWriter::Flush() {
    if (!failed_ && !file_.Write(buffer_)) {
        failed_ = true;
    }
    flushed_ += buffer_.size();
    buffer_.clear();
}

void XmlStreamWriter::StartElement(std::string_view name) {
    if (failed_ || name.empty()) {
        failed_ = true;
        return;
    }
    SealStart();
    NewLine();
    Put("<");
    Put(name);
    justOpened_ = true;
    open_.emplace_back(name);
}

void XmlStreamWriter::EndElement() {
    if (failed_ || open_.empty()) {
        failed_ = true;
        return;
    }
    const std::string name = std::move(open_.back());
    open_.pop_back();
    if (justOpened_) {
        Put("/>");
        justOpened_ = false;
    } else {
        NewLine();
        Put("</");
        Put(name);
        Put(">");
    }
    if (open_.empty()) {
        Put("\n");
    }
}

void XmlStreamWriter::TextElement(std::string_view name, std::string_view text) {
    if (failed_ || name.empty()) {
        failed_ = true;
        return;
    }
    SealStart();
    NewLine();
    std::string piece;
    piece.reserve(name.size() * 2 + text.size() + 5);
    piece += '<';
    piece += name;
    piece += '>';
    if (IsValidUtf8(text)) {
        AppendEscaped(piece, text);
    } else {
        AppendEscaped(piece, Utf8OrLatin1(text));
    }
    piece += "</";
    piece += name;
    piece += '>';
    if (open_.empty()) {
        piece += '\n';
    }
    Put(piece);
}

bool XmlStreamWriter::Commit() {
    if (piece_) {
        return false;  // a piece has no file to put in place
    }
    while (!failed_ && !open_.empty()) {
        EndElement();
    }
    Flush();
    if (failed_) {
        file_.Discard();
        return false;
    }
    failed_ = !file_.Commit();
    return !failed_;
}

}  // namespace quillbox
