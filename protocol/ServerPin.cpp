#include "protocol/ServerPin.h"

#include "common/crypto/FingerprintText.h"

namespace quillbox::protocol {
namespace {
constexpr const char* kBySystem = "system";
}

ServerPin::ServerPin(std::string pinned, Store store)
    : pinned_(std::move(pinned)), store_(std::move(store)) {}

bool ServerPin::BySystem() const {
    platform::MutexLock lock(mutex_);
    return pinned_ == kBySystem;
}

ServerPin::Verdict ServerPin::Check(const std::string& presented, std::string& pinned) {
    Store store;
    {
        platform::MutexLock lock(mutex_);
        pinned = pinned_;
        if (pinned_ == kBySystem) {
            return Verdict::Matches;  // the handshake has checked it
        }
        if (!pinned_.empty()) {
            return SameFingerprint(pinned_, presented) ? Verdict::Matches : Verdict::Refused;
        }
        if (!FingerprintDigits(presented)) {
            return Verdict::Refused;
        }
        pinned_ = presented;
        store = store_;
    }
    if (store) {
        store(presented);
    }
    return Verdict::PinnedNow;
}

std::string ServerPin::Pinned() const {
    platform::MutexLock lock(mutex_);
    return pinned_;
}

}  // namespace quillbox::protocol
