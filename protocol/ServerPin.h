// The server identity a client accepts: the pinned certificate fingerprint, or none yet (the
// first connection pins what it meets: trust on first use), or "system" (the CA check by host
// name decides). Shared by every session of one client program; any thread.
#pragma once

#include <functional>
#include <string>

#include "platform/Mutex.h"

namespace quillbox::protocol {

class ServerPin {
  public:
    // Told once, with the fingerprint, when the first connection pins it (to store it).
    using Store = std::function<void(const std::string& fingerprint)>;
    enum class Verdict { Matches, PinnedNow, Refused };

    explicit ServerPin(std::string pinned = {}, Store store = {});

    // Whether the TLS layer checks the certificate by CA and host name instead.
    bool BySystem() const;
    // Compares the presented fingerprint with the pinned one; with none pinned yet, pins it.
    // pinned receives the fingerprint pinned before (for the refusal's text).
    Verdict Check(const std::string& presented, std::string& pinned);
    std::string Pinned() const;

  private:
    mutable platform::Mutex mutex_;
    std::string pinned_ GUARDED_BY(mutex_);
    Store store_;
};

}  // namespace quillbox::protocol
