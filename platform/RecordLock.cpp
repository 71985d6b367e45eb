#include "platform/RecordLock.h"

#include <fcntl.h>

namespace quillbox::platform {

bool RecordLockConflicts(int fd, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    // Open-file-description locks first; kernels without them still answer for process locks.
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) {
        fl = {};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        if (::fcntl(fd, F_GETLK, &fl) != 0) {
            return false;
        }
    }
    return fl.l_type != F_UNLCK;
}

}  // namespace quillbox::platform
