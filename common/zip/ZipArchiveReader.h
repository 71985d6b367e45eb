// Reads a ZIP archive: its entries and the extraction of one entry to a path the caller names
// (the entry's own name never steers where data is written). One thread per object.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/zip/ZipEntryInfo.h"
#include "common/zip/ZipStatus.h"

namespace quillbox {

enum class ExtractedAccess { Default, OwnerOnly };

class ZipArchiveReader {
  public:
    ZipArchiveReader();
    ~ZipArchiveReader();
    ZipArchiveReader(const ZipArchiveReader&) = delete;
    ZipArchiveReader& operator=(const ZipArchiveReader&) = delete;

    // Opens the archive for shared reading and reads its central directory.
    Status Open(const std::string& path);
    // Number of entries; 0 when no archive is open.
    int EntryCount() const;
    // nullopt for an index outside 0..EntryCount()-1 or an unreadable entry.
    std::optional<ZipEntryInfo> Entry(int index) const;
    // Writes entry index to targetPath: a folder entry creates the folder; a file entry creates
    // missing parent folders, replaces an existing file and gets the recorded times and
    // read-only flag. On a data error the partly written file stays (callers that need all or
    // nothing extract to a temporary name, see TransferContainer.h). OwnerOnly: the file is
    // created for its owner alone (a file outside the project trees, such as one in Temp).
    Status Extract(int index, const std::string& targetPath,
                   ExtractedAccess access = ExtractedAccess::Default);
    Status Close();
    bool IsOpen() const;

  private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

}  // namespace quillbox
