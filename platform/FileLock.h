// An exclusive advisory lock on a file of its own (created with mode 0600 when missing): the
// processes that take it around reading, changing and writing another file never interleave.
// Held while the object lives; the object of one thread.
#pragma once

#include <string>

namespace quillbox::platform {

class FileLock {
  public:
    // Waits at most timeoutMs for the lock; Held() says whether it was got.
    FileLock(const std::string& path, int timeoutMs);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool Held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

}  // namespace quillbox::platform
