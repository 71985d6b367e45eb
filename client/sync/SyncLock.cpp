#include "client/sync/SyncLock.h"

#include <chrono>
#include <thread>

namespace quillbox::client {

bool SyncLock::TryAcquire() {
    bool expected = false;
    return held_.compare_exchange_strong(expected, true);
}

bool SyncLock::Acquire(const Timing& timing) {
    if (TryAcquire()) {
        return false;
    }
    for (;;) {
        while (held_.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(timing.pollMs));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(timing.extraWaitMs));
        // Another worker may have taken it during the pause: then wait for that one too.
        if (TryAcquire()) {
            return true;
        }
    }
}

void SyncLock::Release() {
    held_.store(false);
}

}  // namespace quillbox::client
