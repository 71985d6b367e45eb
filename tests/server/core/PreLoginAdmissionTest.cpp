// Which new connections get a slot before they log in: the shares per address, per range and
// in all, who gives up a connection when a share is full, and the rate of new connections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/core/PreLoginAdmission.h"

namespace quillbox::server {
namespace {

using Holder = PreLoginAdmission::Holder;

class PreLoginAdmissionTest : public ::testing::Test {
  protected:
    PreLoginAdmissionTest() { admission_.Configure({10, 3, 6, 1000}); }

    // Admits a connection from address as the core would; the slot it gave up, or -2 when it
    // was refused.
    int Connect(const std::string& address) {
        const auto d = admission_.Decide(address, holders_, now_);
        if (!d.admit) {
            refusal_ = d.refusal;
            return -2;
        }
        if (d.evictSlot >= 0) {
            std::erase_if(holders_, [&](const Holder& h) { return h.slot == d.evictSlot; });
        }
        holders_.push_back({nextSlot_++, address, now_++});
        return d.evictSlot;
    }

    PreLoginAdmission admission_;
    std::vector<Holder> holders_;
    std::string refusal_;
    int nextSlot_ = 0;
    std::int64_t now_ = 0;
};

TEST_F(PreLoginAdmissionTest, AnAddressGetsItsShareAndNoMore) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Connect("192.0.2.7"), -1);
    }
    EXPECT_EQ(Connect("192.0.2.7"), -2);
    EXPECT_EQ(refusal_, "more than 3 connections not logged in from one address");
    EXPECT_EQ(Connect("192.0.2.8"), -1);
}

TEST_F(PreLoginAdmissionTest, InAFullRangeTheBiggestHolderGivesUpItsOldestConnection) {
    for (int i = 0; i < 3; ++i) {
        Connect("192.0.2.7");  // slots 0, 1, 2
    }
    Connect("192.0.2.8");
    Connect("192.0.2.8");
    Connect("192.0.2.9");  // the range's six
    // A newcomer holding none takes the oldest of the address that holds the most.
    EXPECT_EQ(Connect("192.0.2.10"), 0);
    // Now .7, .8 hold two each, .9 and .10 one: the next newcomer takes the older of .7's.
    EXPECT_EQ(Connect("192.0.2.11"), 1);
    // An address that holds as many as any other in the range is refused.
    EXPECT_EQ(Connect("192.0.2.8"), -2);
    EXPECT_EQ(refusal_,
              "more than 6 connections not logged in from the address range 192.0.2.0/24");
    // Another range is not affected.
    EXPECT_EQ(Connect("198.51.100.1"), -1);
}

TEST_F(PreLoginAdmissionTest, WhenAllAreTakenTheBiggestRangeGivesOneUp) {
    for (int host = 1; host <= 6; ++host) {
        Connect("192.0.2." + std::to_string(host));  // slots 0..5, a full range
    }
    for (int host = 1; host <= 4; ++host) {
        Connect("198.51.100." + std::to_string(host));  // slots 6..9: all ten taken
    }
    EXPECT_EQ(Connect("203.0.113.1"), 0);
    // The biggest range is the newcomer's own: its biggest holder must hold more than it.
    EXPECT_EQ(Connect("192.0.2.2"), -2);
    EXPECT_EQ(refusal_, "all 10 slots for connections not logged in are taken");
    // A smaller range takes from the biggest, whose oldest goes (192.0.2.2); then the second
    // range is the biggest.
    EXPECT_EQ(Connect("198.51.100.9"), 1);
    EXPECT_EQ(Connect("203.0.113.2"), 6);
    EXPECT_EQ(holders_.size(), 10u);
}

TEST_F(PreLoginAdmissionTest, NewConnectionsBeyondTheRateAreRefusedUntilItRefills) {
    admission_.Configure({1000, 1000, 1000, 2});
    const int burst = 2 * PreLoginAdmission::kBurstSeconds;
    int admitted = 0;
    for (int i = 0; i < burst + 5; ++i) {
        admitted += admission_.Decide("192.0.2.7", {}, 0).admit ? 1 : 0;
    }
    EXPECT_EQ(admitted, burst);
    EXPECT_EQ(admission_.Decide("192.0.2.7", {}, 0).refusal,
              "more than 2 new connections a second from one address");
    EXPECT_TRUE(admission_.Decide("192.0.2.8", {}, 0).admit);
    EXPECT_TRUE(admission_.Decide("192.0.2.7", {}, 500).admit);
    EXPECT_FALSE(admission_.Decide("192.0.2.7", {}, 600).admit);
    EXPECT_TRUE(admission_.Decide("192.0.2.7", {}, 1100).admit);
}

}  // namespace
}  // namespace quillbox::server
