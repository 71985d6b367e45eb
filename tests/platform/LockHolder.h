// A child process that holds an advisory lock on a file until it is destroyed, so tests can
// check what another program's lock looks like from here.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace quillbox::test {

class LockHolder {
  public:
    enum class Kind { Flock, FcntlWrite };

    // Forks; the child opens path, locks it and reports readiness through a pipe, then waits
    // until the parent closes its end. Ready() is false when the child could not take the lock.
    LockHolder(const std::string& path, Kind kind) {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            char ok = 0;
            const int fd = ::open(path.c_str(), O_RDWR);
            if (fd >= 0) {
                if (kind == Kind::Flock) {
                    ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
                } else {
                    struct flock fl {};
                    fl.l_type = F_WRLCK;
                    fl.l_whence = SEEK_SET;
                    ok = ::fcntl(fd, F_SETLK, &fl) == 0 ? 1 : 0;
                }
            }
            (void)!::write(ready[1], &ok, 1);
            char c;
            (void)!::read(release[0], &c, 1);  // returns when the parent closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char ok = 0;
        ready_ = pid_ > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 1;
        ::close(ready[0]);
    }
    ~LockHolder() { Release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool Ready() const { return ready_; }

    void Release() {
        if (release_ >= 0) {
            ::close(release_);
            release_ = -1;
        }
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool ready_ = false;
};

}  // namespace quillbox::test
