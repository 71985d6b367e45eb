#include "server/scan/ScanResultWriter.h"

#include <charconv>
#include <string_view>

namespace quillbox::server {

namespace {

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

}  // namespace

bool ScanResultWriter::Write(const ScanListing& listing, std::size_t user, std::uint64_t totalSize,
                             const std::string& path, protocol::NameRule names) {
    const bool oldWire = names == protocol::NameRule::OldWire;
    writer_.SetFileMode(0600);  // a user's whole view of the project
    if (!writer_.Open(path)) {
        return false;
    }
    NumberedName folderName("Folder");
    NumberedName fileName("File");
    char number[24];
    writer_.StartElement(kScanResultRoot);
    std::size_t foldersWritten = 0;
    for (std::size_t f = 0; f < listing.FolderCount() && !writer_.Failed(); ++f) {
        const ScanListing::Folder& folder = listing.FolderAt(f);
        // A folder opened for files the old wire cannot carry would not exist in its result.
        if (oldWire &&
            (!folder.oldWireName || (folder.fileCount > 0 && folder.oldWireFiles == 0))) {
            continue;
        }
        const UserFolderRights rights = listing.Rights(f, user);
        writer_.StartElement(folderName.With(++foldersWritten));
        writer_.TextElement("Foldername", folder.name);
        if (!rights.visible) {
            writer_.TextElement("Invisible", "true");
        } else {
            const std::string_view write = rights.writable ? "true" : "false";
            std::size_t filesWritten = 0;
            for (std::size_t i = 0; i < folder.fileCount; ++i) {
                const ScanListing::File& file = listing.FileAt(folder.firstFile + i);
                if (oldWire && !file.oldWire) {
                    continue;
                }
                writer_.StartElement(fileName.With(++filesWritten));
                writer_.TextElement("Filename", listing.FileName(file));
                writer_.TextElement("TimeLow",
                                    Decimal(number, static_cast<std::uint32_t>(file.lastWrite)));
                writer_.TextElement(
                    "TimeHigh", Decimal(number, static_cast<std::uint32_t>(file.lastWrite >> 32)));
                writer_.TextElement("Write", write);
                writer_.EndElement();
            }
        }
        writer_.EndElement();
    }
    // Signed, as the clients read it.
    writer_.TextElement("TotalSize", Decimal(number, static_cast<std::int64_t>(totalSize)));
    writer_.EndElement();
    return !writer_.Failed();
}

bool ScanResultWriter::Commit() {
    return writer_.Commit();
}

}  // namespace quillbox::server
