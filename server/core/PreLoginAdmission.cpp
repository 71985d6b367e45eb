#include "server/core/PreLoginAdmission.h"

#include <algorithm>
#include <map>

#include "server/session/AddressRange.h"

namespace quillbox::server {

namespace {

using Holders = std::span<const PreLoginAdmission::Holder>;

// The oldest connection of the address that holds the most among those in the range (all
// when the range is empty), and how many that address holds.
std::pair<int, int> BiggestHolder(Holders holders, const std::string& range) {
    std::map<std::string, int> counts;
    for (const auto& h : holders) {
        if (range.empty() || AddressRange(h.address) == range) {
            ++counts[h.address];
        }
    }
    int most = 0;
    std::string biggest;
    for (const auto& [address, count] : counts) {
        if (count > most) {
            most = count;
            biggest = address;
        }
    }
    int slot = -1;
    std::int64_t oldest = 0;
    for (const auto& h : holders) {
        if (h.address == biggest && (slot < 0 || h.sinceMs < oldest)) {
            slot = h.slot;
            oldest = h.sinceMs;
        }
    }
    return {slot, most};
}

// The range that holds the most connections, and how many.
std::pair<std::string, int> BiggestRange(Holders holders) {
    std::map<std::string, int> counts;
    for (const auto& h : holders) {
        ++counts[AddressRange(h.address)];
    }
    std::pair<std::string, int> biggest{"", 0};
    for (const auto& [range, count] : counts) {
        if (count > biggest.second) {
            biggest = {range, count};
        }
    }
    return biggest;
}

}  // namespace

PreLoginAdmission::Decision PreLoginAdmission::Decide(const std::string& address, Holders holders,
                                                      std::int64_t nowMs) {
    Bucket& rate = rates_.Take(address);
    const std::int64_t full = std::int64_t{limits_.perSecond} * kBurstSeconds * 1000;
    if (!rate.used) {
        rate = {true, full, nowMs};
    }
    if (nowMs > rate.lastMs) {
        rate.milli = std::min(full, rate.milli + (nowMs - rate.lastMs) * limits_.perSecond);
        rate.lastMs = nowMs;
    }
    if (rate.milli < 1000) {
        return {false, -1,
                "more than " + std::to_string(limits_.perSecond) +
                    " new connections a second from one address"};
    }
    const std::string range = AddressRange(address);
    int own = 0, ownRange = 0;
    for (const auto& h : holders) {
        own += h.address == address ? 1 : 0;
        ownRange += AddressRange(h.address) == range ? 1 : 0;
    }
    if (own >= limits_.perAddress) {
        return {false, -1,
                "more than " + std::to_string(limits_.perAddress) +
                    " connections not logged in from one address"};
    }
    Decision decision{true, -1, {}};
    if (ownRange >= limits_.perRange) {
        const auto [slot, most] = BiggestHolder(holders, range);
        if (most <= own) {
            return {false, -1,
                    "more than " + std::to_string(limits_.perRange) +
                        " connections not logged in from the address range " + range};
        }
        decision.evictSlot = slot;
    } else if (static_cast<int>(holders.size()) >= limits_.total) {
        const auto [biggestRange, inRange] = BiggestRange(holders);
        const auto [slot, most] = BiggestHolder(holders, biggestRange);
        // Another range that holds more gives one up; within the own range, the address that
        // holds the most does, if it holds more than the newcomer's.
        const bool fairer = biggestRange == range ? most > own : inRange > ownRange;
        if (!fairer) {
            return {false, -1,
                    "all " + std::to_string(limits_.total) +
                        " slots for connections not logged in are taken"};
        }
        decision.evictSlot = slot;
    }
    rate.milli -= 1000;
    return decision;
}

}  // namespace quillbox::server
