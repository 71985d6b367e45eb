// Writes a ZIP archive file entry by entry (deflate or stored, extended timestamps, zip64 for
// large files). One thread per object; the archive file belongs to the caller once closed.
#pragma once

#include <memory>
#include <string>

#include "common/zip/ZipStatus.h"

namespace quillbox {

class ZipArchiveWriter {
  public:
    ZipArchiveWriter();
    ~ZipArchiveWriter();  // closes an archive still open, so it is always a complete archive
    ZipArchiveWriter(const ZipArchiveWriter&) = delete;
    ZipArchiveWriter& operator=(const ZipArchiveWriter&) = delete;

    // Creates or overwrites the archive file, held with exclusive write access. The archive and
    // the modes recorded for its entries allow only the owner to read (0600, 0400 read-only).
    Status Create(const std::string& path);
    // Adds the source file under entryName ("\" becomes "/", stored as UTF-8). A failure leaves
    // the archive with the entries added before; it can still be closed normally.
    Status AddFile(const std::string& entryName, const std::string& sourcePath);
    // Writes the central directory and the end record and closes the file.
    Status Close();
    bool IsOpen() const;

  private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

}  // namespace quillbox
