#include "server/scan/ScanResultWriter.h"

#include <charconv>
#include <string_view>

namespace quillbox::server {

namespace {

constexpr std::string_view kFolderPrefix = "Folder";
// Inside <Scanresult>: one level deep, as XmlStreamWriter indents it.
constexpr std::string_view kElementIndent = "\n    ";
constexpr std::size_t kBodyDepth = 2;

// Element names and numbers built in a reused buffer: this runs once per file and user.
class NumberedName {
  public:
    explicit NumberedName(std::string_view prefix) : length_(prefix.size()) {
        text_.assign(prefix);
    }
    std::string_view With(std::size_t n) {
        text_.resize(length_ + 24);
        auto [end, ec] = std::to_chars(text_.data() + length_, text_.data() + text_.size(), n);
        text_.resize(static_cast<std::size_t>(end - text_.data()));
        return text_;
    }

  private:
    std::string text_;
    std::size_t length_;
};

template <class T>
std::string_view Decimal(char (&buffer)[24], T value) {
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string_view(buffer, static_cast<std::size_t>(end - buffer));
}

std::string Tag(std::string_view open, std::size_t n) {
    char number[24];
    std::string tag(kElementIndent);
    tag += open;
    tag += kFolderPrefix;
    tag += Decimal(number, n);
    tag += '>';
    return tag;
}

}  // namespace

bool ScanResultWriter::Shows(const ScanListing& listing, std::size_t f, protocol::NameRule names) {
    // A folder opened for files the old wire cannot carry would not exist in its result.
    const ScanListing::Folder& folder = listing.FolderAt(f);
    return names != protocol::NameRule::OldWire ||
           (folder.oldWireName && (folder.fileCount == 0 || folder.oldWireFiles > 0));
}

std::string ScanResultWriter::StartTag(std::size_t n) {
    return Tag("<", n);
}

std::string ScanResultWriter::EndTag(std::size_t n) {
    return Tag("</", n);
}

std::string ScanResultWriter::Body(const ScanListing& listing, std::size_t f, std::size_t user,
                                   protocol::NameRule names) {
    const bool oldWire = names == protocol::NameRule::OldWire;
    const ScanListing::Folder& folder = listing.FolderAt(f);
    const UserFolderRights rights = listing.Rights(f, user);
    piece_.OpenPiece(kBodyDepth);
    piece_.TextElement("Foldername", folder.name);
    if (!rights.visible) {
        piece_.TextElement("Invisible", "true");
        return piece_.TakePiece();
    }
    NumberedName fileName("File");
    char number[24];
    const std::string_view write = rights.writable ? "true" : "false";
    std::size_t filesWritten = 0;
    for (std::size_t i = 0; i < folder.fileCount; ++i) {
        const ScanListing::File& file = listing.FileAt(folder.firstFile + i);
        if (oldWire && !file.oldWire) {
            continue;
        }
        piece_.StartElement(fileName.With(++filesWritten));
        piece_.TextElement("Filename", listing.FileName(file));
        piece_.TextElement("TimeLow", Decimal(number, static_cast<std::uint32_t>(file.lastWrite)));
        piece_.TextElement("TimeHigh",
                           Decimal(number, static_cast<std::uint32_t>(file.lastWrite >> 32)));
        piece_.TextElement("Write", write);
        piece_.EndElement();
    }
    return piece_.TakePiece();
}

bool ScanResultWriter::Open(const std::string& path) {
    elements_ = 0;
    tagsAsExpected_ = true;
    writer_.SetFileMode(0600);  // a user's whole view of the project
    if (!writer_.Open(path)) {
        return false;
    }
    writer_.StartElement(kScanResultRoot);
    writer_.Raw("");  // closes the start tag, so that the prefix ends here
    prefixLength_ = writer_.Written();
    return !writer_.Failed();
}

void ScanResultWriter::Element(std::string_view body) {
    char number[24];
    const std::uint64_t start = writer_.Written();
    const std::size_t n = ++elements_;
    writer_.StartElement(std::string(kFolderPrefix) += Decimal(number, n));
    writer_.Raw(body);
    writer_.EndElement();
    // Lengths are kept in 32 bits; a body that does not fit cannot be found again either.
    if (writer_.Written() - start != StartTag(n).size() + body.size() + EndTag(n).size() ||
        body.size() >= kNotShown) {
        tagsAsExpected_ = false;
    }
}

void ScanResultWriter::CopiedBody(const platform::File& source, std::uint64_t offset,
                                  std::uint32_t length) {
    char number[24];
    writer_.StartElement(std::string(kFolderPrefix) += Decimal(number, ++elements_));
    writer_.CopyRaw(source, offset, length);
    writer_.EndElement();
}

void ScanResultWriter::CopiedElements(const platform::File& source, std::uint64_t offset,
                                      std::uint64_t length, std::size_t count) {
    writer_.CopyRaw(source, offset, length);
    elements_ += count;
}

bool ScanResultWriter::Close(std::uint64_t totalSize) {
    char number[24];
    // Signed, as the clients read it.
    writer_.TextElement("TotalSize", Decimal(number, static_cast<std::int64_t>(totalSize)));
    writer_.EndElement();
    return !writer_.Failed();
}

bool ScanResultWriter::Write(const ScanListing& listing, std::size_t user, std::uint64_t totalSize,
                             const std::string& path, protocol::NameRule names) {
    bodyLengths_.assign(listing.FolderCount(), kNotShown);
    if (!Open(path)) {
        return false;
    }
    for (std::size_t f = 0; f < listing.FolderCount() && !writer_.Failed(); ++f) {
        if (!Shows(listing, f, names)) {
            continue;
        }
        const std::string body = Body(listing, f, user, names);
        bodyLengths_[f] = static_cast<std::uint32_t>(body.size());
        Element(body);
    }
    return Close(totalSize);
}

bool ScanResultWriter::Commit() {
    return writer_.Commit();
}

}  // namespace quillbox::server
