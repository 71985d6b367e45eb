// The exclusive-write test of a file in as few system calls as it takes, for synchronisations
// that test every file of a project twice per cycle. Any thread.
#pragma once

#include <string>

namespace quillbox::platform::fs {

// The path exists and cannot be opened for writing under an exclusive lock: another open file
// description holds a flock or fcntl lock on it, it may not be written, or it is no regular file
// (nor character device). The same answer as opening it with File::Share::Exclusive for writing.
bool CannotOpenExclusiveForWrite(const std::string& path);

}  // namespace quillbox::platform::fs
