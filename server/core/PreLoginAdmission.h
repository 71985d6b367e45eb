// Which new connections get a slot while nobody has logged in on them, so that strangers
// cannot take the slots that logged-in sessions need: connections not logged in share only part
// of the slots, with a share per peer address and per address range, and an address that opens
// connections at a high rate has the ones beyond its rate closed. When a share is full, a
// newcomer whose address holds fewer such connections than the biggest holder of that share
// takes the biggest holder's oldest one, so hosts that hold many cannot keep out one that holds
// none. Core thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "server/session/BoundedTable.h"

namespace quillbox::server {

class PreLoginAdmission {
  public:
    struct Limits {
        int total = 100;  // slots for all of them together
        int perAddress = 8;
        int perRange = 32;
        int perSecond = 20;  // new connections a second per address, after a burst
    };
    // A burst of this many seconds' worth is let through at once: a client that starts all its
    // connections together is not cut, a peer that keeps reconnecting is held to the rate.
    static constexpr int kBurstSeconds = 5;
    // A connection that holds a slot and has not logged in.
    struct Holder {
        int slot = 0;
        std::string address;
        std::int64_t sinceMs = 0;  // when it was assigned
    };
    struct Decision {
        bool admit = false;
        int evictSlot = -1;   // admitted in place of this connection, which is to be ended
        std::string refusal;  // why not, for the log
    };

    explicit PreLoginAdmission(std::size_t tableSize = 4096) : rates_(tableSize) {}
    void Configure(const Limits& limits) { limits_ = limits; }

    Decision Decide(const std::string& address, std::span<const Holder> holders,
                    std::int64_t nowMs);

  private:
    // New connections an address may still open at once, in thousandths; a new address starts
    // with a full burst.
    struct Bucket {
        bool used = false;
        std::int64_t milli = 0;
        std::int64_t lastMs = 0;
    };
    Limits limits_;
    BoundedTable<Bucket> rates_;
};

}  // namespace quillbox::server
