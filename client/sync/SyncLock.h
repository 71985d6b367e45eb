// The process-wide synchronisation lock: at most one project talks to the server at a time
// (the projects share Temp\transfer.dat). Owned by the core, shared by every worker; any thread.
#pragma once

#include <atomic>

namespace quillbox::client {

class SyncLock {
  public:
    struct Timing {
        int pollMs = 100;        // how often a waiting worker looks again
        int extraWaitMs = 2000;  // the pause after having had to wait, before taking it
    };

    // Takes the lock, waiting as the timing says. True when it had to wait.
    bool Acquire(const Timing& timing);
    bool TryAcquire();
    void Release();
    bool IsHeld() const { return held_.load(); }

  private:
    std::atomic<bool> held_{false};  // the lock itself
};

// Releases a lock taken by Acquire when it goes out of scope.
class SyncLockHolder {
  public:
    SyncLockHolder(SyncLock& lock, const SyncLock::Timing& timing) : lock_(lock) {
        waited_ = lock_.Acquire(timing);
    }
    ~SyncLockHolder() { lock_.Release(); }
    SyncLockHolder(const SyncLockHolder&) = delete;
    SyncLockHolder& operator=(const SyncLockHolder&) = delete;
    bool Waited() const { return waited_; }

  private:
    SyncLock& lock_;
    bool waited_ = false;
};

}  // namespace quillbox::client
