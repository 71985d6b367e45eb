#include "platform/Event.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

namespace quillbox::platform {
namespace {

using Mode = Event::ResetMode;
constexpr int kLongWaitMs = 10'000;  // only reached when a wake-up was lost

TEST(EventTest, WaitAnyPrefersTheEarliestSignalledEvent) {
    Event first(Mode::Automatic), second(Mode::Automatic), third(Mode::Automatic);
    std::array<Event*, 3> events{&first, &second, &third};
    third.Set();
    second.Set();
    EXPECT_EQ(WaitAny(events, 0), 1);
    // Only the returned automatic event is consumed; the later one stays signalled.
    EXPECT_FALSE(second.IsSet());
    EXPECT_TRUE(third.IsSet());
    EXPECT_EQ(WaitAny(events, 0), 2);
    EXPECT_EQ(WaitAny(events, 0), kWaitTimeout);
}

TEST(EventTest, ManualResetStaysSetUntilReset) {
    Event manual(Mode::Manual), automatic(Mode::Automatic);
    std::array<Event*, 2> events{&manual, &automatic};
    manual.Set();
    automatic.Set();
    EXPECT_EQ(WaitAny(events, 0), 0);
    EXPECT_EQ(WaitAny(events, 0), 0);  // still set, so it keeps its priority
    EXPECT_TRUE(automatic.IsSet());
    manual.Reset();
    EXPECT_EQ(WaitAny(events, 0), 1);
    EXPECT_FALSE(automatic.IsSet());
}

TEST(EventTest, InitialStateAndSingleWait) {
    Event set(Mode::Automatic, true);
    EXPECT_TRUE(set.Wait(0));
    EXPECT_FALSE(set.Wait(0));
    Event manual(Mode::Manual, true);
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(1));
    EXPECT_FALSE(Event().Wait(5));
}

TEST(EventTest, TimesOutWhenNothingIsSet) {
    Event a, b;
    std::array<Event*, 2> events{&a, &b};
    EXPECT_EQ(WaitAny(events, 0), kWaitTimeout);
    EXPECT_EQ(WaitAny(events, 20), kWaitTimeout);
    EXPECT_EQ(WaitAny(std::span<Event* const>(), 0), kWaitTimeout);
}

TEST(EventTest, SetFromAnotherThreadWakesTheWaiter) {
    Event a, b(Mode::Manual), c;
    std::array<Event*, 3> events{&a, &b, &c};
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        c.Set();
    });
    EXPECT_EQ(WaitAny(events, -1), 2);
    EXPECT_FALSE(c.IsSet());
    setter.join();
}

TEST(EventTest, SameEventTwiceInTheList) {
    Event e;
    std::array<Event*, 2> events{&e, &e};
    std::thread setter([&] { e.Set(); });
    EXPECT_EQ(WaitAny(events, kLongWaitMs), 0);
    setter.join();
    EXPECT_EQ(WaitAny(events, 0), kWaitTimeout);
}

// Two threads hand a token back and forth; a lost wake-up or a double consumption stalls it.
TEST(EventTest, PingPongLosesNoWakeUp) {
    Event ping, pong, stop(Mode::Manual);
    constexpr int kRounds = 2000;
    std::thread other([&] {
        std::array<Event*, 2> events{&stop, &ping};
        for (;;) {
            const int got = WaitAny(events, kLongWaitMs);
            if (got != 1) {
                return;
            }
            pong.Set();
        }
    });
    int answered = 0;
    for (int i = 0; i < kRounds; ++i) {
        ping.Set();
        if (!pong.Wait(kLongWaitMs)) {
            break;
        }
        ++answered;
    }
    stop.Set();
    other.join();
    EXPECT_EQ(answered, kRounds);
}

// Many setters, one consumer: every Set that the consumer has not yet taken leaves the event set.
TEST(EventTest, ManySettersOneWaiter) {
    Event work, done(Mode::Manual);
    std::array<Event*, 2> events{&done, &work};
    std::vector<std::thread> setters;
    for (int t = 0; t < 4; ++t) {
        setters.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                work.Set();
            }
        });
    }
    for (auto& s : setters) {
        s.join();
    }
    done.Set();
    // At least one wake for the work, then the higher-priority done event wins for good.
    EXPECT_EQ(WaitAny(events, kLongWaitMs), 0);
    EXPECT_TRUE(work.IsSet());
    done.Reset();
    EXPECT_EQ(WaitAny(events, 0), 1);
    EXPECT_EQ(WaitAny(events, 0), kWaitTimeout);
}

}  // namespace
}  // namespace quillbox::platform
