// A child process that holds a lock on a file until it is released or destroyed, so tests can
// check what another program's lock looks like from here.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace quillbox::test {

class LockHolder {
  public:
    enum class Kind { Flock, FcntlWrite };
    // Called once in the child with whether it took the lock; returns when the parent releases.
    using Hold = std::function<void(bool locked)>;

    // Forks; the child runs lockAndHold, which takes the lock and calls hold while it keeps it.
    // Ready() is false when the child could not take the lock.
    explicit LockHolder(const std::function<void(const Hold& hold)>& lockAndHold) {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            lockAndHold([&](bool locked) {
                const char ok = locked ? 1 : 0;
                (void)!::write(ready[1], &ok, 1);
                char c;
                (void)!::read(release[0], &c, 1);  // returns when the parent closes its end
            });
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char ok = 0;
        ready_ = pid_ > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 1;
        ::close(ready[0]);
    }

    // An exclusive flock or an fcntl write lock on the whole file.
    LockHolder(const std::string& path, Kind kind)
        : LockHolder([&](const Hold& hold) {
              const int fd = ::open(path.c_str(), O_RDWR);
              bool locked = false;
              if (fd >= 0 && kind == Kind::Flock) {
                  locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
              } else if (fd >= 0) {
                  struct flock fl {};
                  fl.l_type = F_WRLCK;
                  fl.l_whence = SEEK_SET;
                  locked = ::fcntl(fd, F_SETLK, &fl) == 0;
              }
              hold(locked);
          }) {}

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
