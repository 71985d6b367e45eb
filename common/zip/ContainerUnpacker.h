// Unpacks a transfer container while its bytes arrive: every entry's content goes, in order,
// into one file the caller names (the last entry wins, entry names never steer anything), and
// only the end of a complete, undamaged archive makes that file count. Meant for a temporary
// name beside the final file, which the caller renames once Finish succeeded; until then, and
// whenever anything fails, the file is removed again. An entry inflates only up to the limit its
// receiver was told (the size the request or the listing declared), and an entry must declare
// its sizes before its data, so a small container never becomes a large file. One thread at a
// time per object.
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
    // Why an archive was refused before its content was written.
    enum class Refusal {
        None,
        UndeclaredSize,  // an entry whose sizes follow its data, or disagree with each other
        OverLimit,       // an entry that would inflate beyond the limit
    };
    static constexpr std::uint64_t kNoLimit = UINT64_MAX;

    // path: where the content is written; missing folders on its way are created. entryLimit:
    // the most bytes any entry may unpack to. OwnerOnly: the file is created for its owner
    // alone (a file outside the project trees, in Temp).
    ContainerUnpacker(std::string path, std::uint64_t entryLimit,
                      ExtractedAccess access = ExtractedAccess::Default);
    ~ContainerUnpacker();  // removes the file unless Finish succeeded
    ContainerUnpacker(const ContainerUnpacker&) = delete;
    ContainerUnpacker& operator=(const ContainerUnpacker&) = delete;

    // Before the first bytes: path lies below root, and the file and the folders made for it are
    // reached from root without following a link (a link swapped in refuses the unpack).
    void ConfineTo(std::string root);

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
    // Why the archive was refused for its sizes (None when it was not).
    Refusal RefusedFor() const;
    std::uint64_t EntryLimit() const;
    // The current entry's size and how much of it is written, for progress displays.
    std::uint64_t EntrySize() const;
    std::uint64_t EntryDone() const;

  private:
    struct Impl;
    std::string path_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillbox
