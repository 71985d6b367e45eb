// Internal to platform/: whether an fcntl record lock held through another open file
// description conflicts with a lock of the given type (F_RDLCK or F_WRLCK) on the whole file.
#pragma once

namespace quillbox::platform {

bool RecordLockConflicts(int fd, short type);

}  // namespace quillbox::platform
