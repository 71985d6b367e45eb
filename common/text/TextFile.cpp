#include "common/text/TextFile.h"

#include <algorithm>
#include <array>

#include "common/text/Text.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace quillbox {

namespace {

using platform::File;
using platform::FileError;

constexpr std::size_t kReadAheadSize = 4096;

bool IsSeparatorAt(const std::string& s, std::size_t i) {
    return i < s.size() && platform::IsSeparator(s[i]);
}

std::size_t FindSeparator(const std::string& s, std::size_t from) {
    for (std::size_t i = from; i < s.size(); ++i) {
        if (IsSeparatorAt(s, i)) {
            return i;
        }
    }
    return std::string::npos;
}

}  // namespace

TextFile::TextFile() : terminator_{'\r', '\n'} {}

TextFile::~TextFile() {
    if (open_) {
        TextFile::Close();
    }
}

Status TextFile::Open(const std::string& path, unsigned flags) {
    if (open_) {
        Close();
    }
    path_ = path;
    readAhead_.clear();
    readAheadPos_ = 0;
    filePos_ = 0;

    File::Mode mode;
    FileError invalid = FileError::None;
    switch (flags & 0x3u) {
        case modeRead:
            mode.access = File::Access::Read;
            break;
        case modeWrite:
            mode.access = File::Access::Write;
            break;
        case modeReadWrite:
            mode.access = File::Access::ReadWrite;
            break;
        default:
            invalid = FileError::Generic;
            break;
    }
    switch (flags & 0x70u) {
        case shareCompat:  // the platform file class treated compatibility mode as exclusive
        case shareExclusive:
        case shareDenyRead:  // an advisory lock cannot let writers in and keep readers out
            mode.share = File::Share::Exclusive;
            break;
        case shareDenyWrite:
            mode.share = File::Share::DenyWrite;
            break;
        case shareDenyNone:
            mode.share = File::Share::DenyNone;
            break;
        default:
            invalid = FileError::Generic;
            break;
    }
    mode.create = (flags & modeCreate) != 0;
    mode.truncate = mode.create && (flags & modeNoTruncate) == 0;
    mode.ownerOnly = ownerOnly_;

    FileError err = invalid;
    if (err == FileError::None) {
        err = file_.Open(path, mode);
    }
    if (err != FileError::None) {
        open_ = false;
        return Fail(err, path, invalid == FileError::None ? file_.LastErrno() : 0);
    }
    open_ = true;
    return {};
}

Status TextFile::Close() {
    if (!open_) {
        return {};
    }
    FileError err = file_.Close();
    open_ = false;
    readAhead_.clear();
    readAheadPos_ = 0;
    if (err != FileError::None) {
        return Fail(err, path_, file_.LastErrno());
    }
    return {};
}

bool TextFile::DropReadAhead() {
    std::size_t unread = readAhead_.size() - readAheadPos_;
    readAhead_.clear();
    readAheadPos_ = 0;
    if (unread == 0) {
        return true;
    }
    std::int64_t pos = filePos_ - static_cast<std::int64_t>(unread);
    FileError err = file_.Seek(pos);
    if (err != FileError::None) {
        Fail(err, path_, file_.LastErrno());
        return false;
    }
    filePos_ = pos;
    return true;
}

Status TextFile::SeekToEnd() {
    if (!open_) {
        return {};
    }
    readAhead_.clear();
    readAheadPos_ = 0;
    FileError err = file_.SeekToEnd();
    if (err == FileError::None) {
        err = file_.Length(filePos_);
    }
    if (err != FileError::None) {
        return Fail(err, path_, file_.LastErrno());
    }
    return {};
}

std::size_t TextFile::Read(void* buffer, std::size_t count) {
    if (!open_ || count == 0) {
        return 0;
    }
    char* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    std::size_t buffered = readAhead_.size() - readAheadPos_;
    if (buffered > 0) {
        done = std::min(buffered, count);
        readAhead_.copy(out, done, readAheadPos_);
        readAheadPos_ += done;
    }
    while (done < count) {
        std::size_t got = 0;
        FileError err = file_.Read(out + done, count - done, got);
        if (err != FileError::None) {
            Fail(err, path_, file_.LastErrno());
            return done;
        }
        if (got == 0) {
            break;
        }
        filePos_ += static_cast<std::int64_t>(got);
        done += got;
    }
    return done;
}

std::size_t TextFile::ReadBlock(void* buffer) {
    return Read(buffer, kBlockSize);
}

Status TextFile::Write(const void* data, std::size_t count) {
    if (!open_) {
        return Fail(FileError::InvalidFile, path_);
    }
    if (!DropReadAhead()) {
        return lastStatus_;
    }
    FileError err = file_.Write(data, count);
    if (err != FileError::None) {
        return Fail(err, path_, file_.LastErrno());
    }
    filePos_ += static_cast<std::int64_t>(count);
    return {};
}

Status TextFile::WriteText(const std::string& text) {
    std::string bytes = TextToBytes(text);
    return Write(bytes.data(), bytes.size());
}

Status TextFile::WriteLine(const std::string& text) {
    std::string bytes = TextToBytes(text);
    bytes += terminator_;
    return Write(bytes.data(), bytes.size());
}

bool TextFile::NextByte(char& c) {
    if (readAheadPos_ >= readAhead_.size()) {
        readAhead_.resize(kReadAheadSize);
        readAheadPos_ = 0;
        std::size_t got = 0;
        FileError err = file_.Read(readAhead_.data(), readAhead_.size(), got);
        if (err != FileError::None) {
            got = 0;
        }
        readAhead_.resize(got);
        filePos_ += static_cast<std::int64_t>(got);
        if (err != FileError::None) {
            Fail(err, path_, file_.LastErrno());
            return false;
        }
        if (got == 0) {
            return false;
        }
    }
    c = readAhead_[readAheadPos_++];
    return true;
}

bool TextFile::ReadLine(std::string& out) {
    if (!open_) {
        return false;
    }
    std::string piece;
    char c = 0;
    while (NextByte(c)) {
        piece += c;
        if (c == '\n') {
            break;
        }
    }
    // Shorter than two: the end of the file, a lone line feed or a last character on its own.
    if (piece.size() < 2) {
        return false;
    }
    if (piece.back() == '\n') {
        piece.pop_back();
    }
    if (!piece.empty() && piece.back() == '\r') {
        piece.pop_back();
    }
    out = BytesToText(piece);
    return true;
}

std::string TextFile::ReadAll() {
    if (!open_) {
        return {};
    }
    // Pieces ending at CR LF, appended with their breaks, make up the rest of the file.
    std::string bytes;
    char c = 0;
    while (NextByte(c)) {
        bytes += c;
    }
    return BytesToText(bytes);
}

bool TextFile::Exists(const std::string& path) {
    return platform::fs::Exists(path);
}

bool TextFile::PathExists(const std::string& path) {
    return platform::fs::Exists(path);
}

bool TextFile::CreateFolderPath(const std::string& path) {
    if (PathExists(path)) {
        return true;
    }
    std::size_t p = FindSeparator(path, 0);
    for (;;) {
        // Two past the last separator, so a doubled separator (a network prefix) is one step.
        std::size_t from = (p == std::string::npos) ? 1 : p + 2;
        std::size_t q = FindSeparator(path, from);
        std::string prefix = (q == std::string::npos) ? path : path.substr(0, q);
        if (!PathExists(prefix)) {
            platform::fs::CreateFolder(prefix);
        }
        if (prefix == path) {
            return true;
        }
        p = q;
    }
}

Status TextFile::Rename(const std::string& oldPath, const std::string& newPath) {
    if (!Exists(oldPath)) {
        return {};
    }
    // Like the platform's rename, an existing target is never replaced.
    if (Exists(newPath)) {
        return Fail(FileError::AccessDenied, oldPath);
    }
    if (!platform::fs::Move(oldPath, newPath)) {
        std::string parent(platform::ParentPart(newPath));
        return Fail(!parent.empty() && !platform::fs::IsFolder(parent) ? FileError::BadPath
                                                                       : FileError::AccessDenied,
                    oldPath);
    }
    return {};
}

Status TextFile::Remove(const std::string& path) {
    if (!Exists(path)) {
        return {};
    }
    if (!platform::fs::Delete(path)) {
        return Fail(FileError::AccessDenied, path);
    }
    return {};
}

std::int64_t TextFile::GetFileLength(const std::string& path) {
    File f;
    File::Mode mode;
    mode.access = File::Access::Read;
    mode.share = File::Share::DenyNone;
    if (f.Open(path, mode) != FileError::None) {
        return -1;
    }
    std::int64_t length = 0;
    FileError err = f.Length(length);
    const int sysErrno = f.LastErrno();
    f.Close();
    if (err != FileError::None) {
        Fail(err, path, sysErrno);
        return -1;
    }
    return length;
}

bool TextFile::IsInUse(const std::string& path) {
    if (!Exists(path)) {
        return false;
    }
    File f;
    File::Mode mode;
    mode.access = File::Access::Write;
    mode.share = File::Share::Exclusive;
    if (f.Open(path, mode) != FileError::None) {
        return true;
    }
    f.Close();
    return false;
}

std::string TextFile::ErrorText(int cause) {
    static constexpr std::array<const char*, 15> kTexts = {
        "Kein Fehler",
        "Unbekannter Fehler",
        "Datei nicht gefunden",
        "Ungültiger Pfad",
        "Zu viele offene Dateien",
        "Zugriff verweigert",
        "Ungültiger File-Handler",
        "Aktuelles Verzeichnis kann nicht gelöscht werden",
        "Keine weiteren Directory-Einträge möglich",
        "File-Pointer kann nicht gesetzt werden",
        "Hardware Fehler",
        "SHARE-Verletzung",
        "Gelockte Datei erneut gelockt",
        "Speichermedium voll",
        "Datei-Ende erreicht",
    };
    if (cause < 0 || cause >= static_cast<int>(kTexts.size())) {
        return {};
    }
    return kTexts[static_cast<std::size_t>(cause)];
}

std::string TextFile::ErrorMessage(FileError cause, const std::string& path) {
    return "'" + ErrorText(static_cast<int>(cause)) + "' beim Zugriff auf die Datei '" + path + "'";
}

Status TextFile::Fail(FileError cause, const std::string& path, int sysErrno) {
    lastStatus_ = Status::Failure(static_cast<int>(cause), ErrorMessage(cause, path), sysErrno);
    return lastStatus_;
}

}  // namespace quillbox
