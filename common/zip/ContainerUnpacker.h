// Unpacks a transfer container while its bytes arrive: every entry's content goes, in order,
// into one file the caller names (the last entry wins, entry names never steer anything), and
// only the end of a complete, undamaged archive makes that file count. Meant for a temporary
// name beside the final file, which the caller renames once Finish succeeded; until then, and
// whenever anything fails, the file is removed again. One thread at a time per object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/zip/ZipArchiveReader.h"
#include "platform/Clock.h"
#include "platform/File.h"

namespace quillbox {

class ContainerUnpacker {
  public:
    // path: where the content is written; missing folders on its way are created. OwnerOnly:
    // the file is created for its owner alone (a file outside the project trees, in Temp).
    explicit ContainerUnpacker(std::string path, ExtractedAccess access = ExtractedAccess::Default);
    ~ContainerUnpacker();  // removes the file unless Finish succeeded
    ContainerUnpacker(const ContainerUnpacker&) = delete;
    ContainerUnpacker& operator=(const ContainerUnpacker&) = delete;

    // The archive's next bytes. False once the archive is known to be damaged or the file cannot
    // be written; later bytes are then ignored.
    bool Append(const std::uint8_t* data, std::size_t count);
    // The archive's last byte has arrived. True when it was complete and held at least one file
    // entry and no folder: the file then holds the last entry's content with its read-only flag
    // and its access time, and the modification time given (or else the entry's own).
    bool Finish(std::optional<platform::FileTime> modification = std::nullopt);

    const std::string& Path() const { return path_; }
    bool Failed() const;
    // Why writing the file failed (None when it did not).
    platform::FileError WriteError() const;
    // The current entry's size and how much of it is written, for progress displays.
    std::uint64_t EntrySize() const;
    std::uint64_t EntryDone() const;

  private:
    struct Impl;
    std::string path_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillbox
