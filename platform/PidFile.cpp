#include "platform/PidFile.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/Path.h"

namespace quillbox::platform {

namespace {

// The process that holds a write lock on the whole file, or 0.
int LockHolder(int fd) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (::fcntl(fd, F_GETLK, &fl) != 0 || fl.l_type == F_UNLCK) {
        return 0;
    }
    return static_cast<int>(fl.l_pid);
}

}  // namespace

PidFile::~PidFile() {
    if (fd_ >= 0) {
        ::unlink(path_.c_str());
        ::close(fd_);
    }
}

PidFile::Outcome PidFile::Acquire(const std::string& path, int& otherPid) {
    otherPid = 0;
    const std::string native = ToNativePath(path);
    const int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return Outcome::Failed;
    }
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &fl) != 0) {
        const int error = errno;
        otherPid = LockHolder(fd);
        ::close(fd);
        return error == EACCES || error == EAGAIN ? Outcome::HeldByOther : Outcome::Failed;
    }
    const std::string text = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        ::close(fd);
        return Outcome::Failed;
    }
    fd_ = fd;
    path_ = native;
    return Outcome::Held;
}

int PidFileHolder(const std::string& path) {
    const int fd = ::open(ToNativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return 0;
    }
    const int pid = LockHolder(fd);
    ::close(fd);
    return pid;
}

bool SendHangup(int pid) {
    return pid > 0 && ::kill(static_cast<pid_t>(pid), SIGHUP) == 0;
}

}  // namespace quillbox::platform
