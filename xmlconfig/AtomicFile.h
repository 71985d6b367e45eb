// A file that replaces its target only when complete: written under a temporary name in the
// target's folder, flushed to disk and renamed over the target by Commit. Dropped without
// Commit (or after a failure), the temporary file is removed and the target stays as it was.
// One thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/File.h"

namespace quillbox {

class AtomicFile {
  public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // mode: permission bits of the new file, 0 for what the system gives a new file.
    bool Open(std::string_view target, unsigned mode);
    bool Write(std::string_view bytes);
    // Appends length bytes of source from offset.
    bool CopyFrom(const platform::File& source, std::uint64_t offset, std::uint64_t length);
    bool Commit();
    // Removes the temporary file; the target is not touched.
    void Discard();

    bool IsOpen() const { return file_.IsOpen(); }
    bool Failed() const { return failed_; }

  private:
    void Written(std::uint64_t bytes);

    platform::File file_;
    std::uint64_t unsent_ = 0;  // bytes written since the disk was last asked to take them
    std::string target_;
    std::string temp_;
    bool failed_ = false;
};

}  // namespace quillbox
