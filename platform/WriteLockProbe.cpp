#include "platform/WriteLockProbe.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Path.h"
#include "platform/RecordLock.h"

namespace quillbox::platform::fs {

bool CannotOpenExclusiveForWrite(const std::string& path) {
    const std::string native = ToNativePath(path);
    int fd;
    do {
        fd = ::open(native.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Only what exists can be in use; the cheap open failed, so the rare case pays a stat.
        struct stat st {};
        return ::stat(native.c_str(), &st) == 0;
    }
    struct stat st {};
    bool blocked = ::fstat(fd, &st) != 0 || (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode));
    if (!blocked) {
        // The exclusive lock is taken and dropped again with the descriptor.
        blocked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    }
    if (!blocked) {
        blocked = RecordLockConflicts(fd, F_WRLCK);
    }
    ::close(fd);
    return blocked;
}

}  // namespace quillbox::platform::fs
