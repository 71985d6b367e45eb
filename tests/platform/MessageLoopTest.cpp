#include "platform/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <variant>
#include <vector>

namespace quillbox::platform {
namespace {

constexpr int kLongWaitMs = 10'000;  // only reached when delivery is broken

// Counts how many records are alive, so frees and leaks are visible.
struct Tracked {
    explicit Tracked(std::shared_ptr<std::atomic<int>> c, int v = 0)
        : count(std::move(c)), value(v) {
        ++*count;
    }
    Tracked(Tracked&& o) noexcept : count(o.count), value(o.value) { ++*count; }
    Tracked(const Tracked&) = delete;
    Tracked& operator=(Tracked&& o) noexcept {
        value = o.value;
        return *this;
    }
    ~Tracked() { --*count; }
    std::shared_ptr<std::atomic<int>> count;
    int value;
};

struct Ping {
    int sender = 0;
    int n = 0;
};
struct TickA {};
struct TickB {};
using TestMessage = std::variant<Ping, Tracked, TickA, TickB>;

TEST(MessageLoopTest, PostedMessagesArriveInOrderWithWhatTheyCarry) {
    MessageLoop<TestMessage> loop;
    MessageTarget<TestMessage> target = loop.Target();
    auto alive = std::make_shared<std::atomic<int>>(0);
    EXPECT_TRUE(target.Post(Ping{7, -3}));
    EXPECT_TRUE(target.Post(Tracked(alive, 42)));
    EXPECT_EQ(*alive, 1);

    std::optional<TestMessage> m = loop.Take(0);
    ASSERT_TRUE(m);
    ASSERT_TRUE(std::holds_alternative<Ping>(*m));
    EXPECT_EQ(std::get<Ping>(*m).sender, 7);
    EXPECT_EQ(std::get<Ping>(*m).n, -3);

    m = loop.Take(0);
    ASSERT_TRUE(m);
    ASSERT_TRUE(std::holds_alternative<Tracked>(*m));
    EXPECT_EQ(std::get<Tracked>(*m).value, 42);
    m.reset();  // the receiver frees what came by dropping the message
    EXPECT_EQ(*alive, 0);
    EXPECT_FALSE(loop.Take(0));
}

TEST(MessageLoopTest, PostingToADestroyedLoopFailsAndFreesTheMessage) {
    auto alive = std::make_shared<std::atomic<int>>(0);
    MessageTarget<TestMessage> target;
    EXPECT_FALSE(target.IsValid());
    EXPECT_FALSE(target.Post(Ping{}));
    {
        MessageLoop<TestMessage> loop;
        target = loop.Target();
        EXPECT_TRUE(target.IsValid());
        EXPECT_TRUE(target.Post(Tracked(alive)));
        EXPECT_EQ(*alive, 1);
    }
    EXPECT_EQ(*alive, 0);  // pending messages were freed with the loop
    EXPECT_FALSE(target.IsValid());
    EXPECT_FALSE(target.Post(Tracked(alive)));
    EXPECT_EQ(*alive, 0);
    MessageTarget<TestMessage> copy = target;
    EXPECT_FALSE(copy.Post(Ping{}));
}

TEST(MessageLoopTest, ANarrowedTargetPostsIntoTheWiderLoopAndDiesWithIt) {
    MessageTarget<Ping> narrow;
    {
        MessageLoop<TestMessage> loop;
        narrow = loop.Target();
        EXPECT_TRUE(narrow.IsValid());
        EXPECT_TRUE(narrow.Post(Ping{1, 2}));
        std::optional<TestMessage> m = loop.Take(0);
        ASSERT_TRUE(m && std::holds_alternative<Ping>(*m));
        EXPECT_EQ(std::get<Ping>(*m).n, 2);
    }
    EXPECT_FALSE(narrow.IsValid());
    EXPECT_FALSE(narrow.Post(Ping{}));
}

TEST(MessageLoopTest, PostsFromManyThreadsKeepEachSendersOrder) {
    MessageLoop<TestMessage> loop;
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([target = loop.Target(), t] {
            for (int i = 0; i < kEach; ++i) {
                target.Post(Ping{t, i});
            }
        });
    }
    std::map<int, int> next;
    int received = 0;
    while (received < kThreads * kEach) {
        std::optional<TestMessage> m = loop.Take(kLongWaitMs);
        if (!m) {
            break;
        }
        const Ping& p = std::get<Ping>(*m);
        EXPECT_EQ(p.n, next[p.sender]) << "sender " << p.sender;
        next[p.sender] = p.n + 1;
        ++received;
    }
    for (auto& s : senders) {
        s.join();
    }
    EXPECT_EQ(received, kThreads * kEach);
}

TEST(MessageLoopTest, AGatheringRunHandlesEveryPostOfABurstInOrderAndEndsOnQuit) {
    MessageLoop<TestMessage> loop;
    constexpr int kThreads = 4, kEach = 500;
    std::map<int, int> next;
    int received = 0;
    bool ordered = true;
    std::thread runner([&] {
        loop.Run(
            [&](TestMessage& m) {
                const Ping& p = std::get<Ping>(m);
                ordered = ordered && p.n == next[p.sender];
                next[p.sender] = p.n + 1;
                if (++received == kThreads * kEach) {
                    loop.Quit();
                }
            },
            std::chrono::milliseconds(1));
    });
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([target = loop.Target(), t] {
            for (int i = 0; i < kEach; ++i) {
                target.Post(Ping{t, i});
            }
        });
    }
    for (auto& s : senders) {
        s.join();
    }
    runner.join();
    EXPECT_EQ(received, kThreads * kEach);
    EXPECT_TRUE(ordered);
    EXPECT_FALSE(loop.Take(-1));  // ended by Quit, not by running dry
}

TEST(MessageLoopTest, TimerTicksOnTheLoopThread) {
    MessageLoop<TestMessage> loop;
    std::thread::id loopThread;
    std::vector<std::thread::id> tickThreads;
    std::thread runner([&] {
        loopThread = std::this_thread::get_id();
        loop.SetTimer<TickA>(2);
        loop.Run([&](TestMessage& m) {
            if (std::holds_alternative<TickA>(m)) {
                tickThreads.push_back(std::this_thread::get_id());
                if (tickThreads.size() == 3) {
                    loop.Quit();
                }
            }
        });
    });
    runner.join();
    ASSERT_EQ(tickThreads.size(), 3u);
    for (auto id : tickThreads) {
        EXPECT_EQ(id, loopThread);
    }
    EXPECT_TRUE(loop.QuitRequested());
}

TEST(MessageLoopTest, TwoTimersAreToldApartByTheirTypes) {
    MessageLoop<TestMessage> loop;
    loop.SetTimer<TickA>(1);
    loop.SetTimer<TickB>(3);
    std::map<std::size_t, int> ticks;
    while (ticks[2] < 2 || ticks[3] < 2) {
        std::optional<TestMessage> m = loop.Take(kLongWaitMs);
        if (!m) {
            break;
        }
        ++ticks[m->index()];
    }
    EXPECT_GE(ticks[2], 2);
    EXPECT_GE(ticks[3], 2);
    EXPECT_EQ(ticks.size(), 2u);
}

TEST(MessageLoopTest, MissedTicksCoalesceIntoOneMessage) {
    MessageLoop<TestMessage> loop;
    // Long enough that no second tick falls due between two immediate Take calls.
    loop.SetTimer<TickA>(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    loop.Target().Post(Ping{});
    int timerMessages = 0, pings = 0;
    while (std::optional<TestMessage> m = loop.Take(0)) {
        (std::holds_alternative<TickA>(*m) ? timerMessages : pings)++;
    }
    EXPECT_EQ(timerMessages, 1);
    EXPECT_EQ(pings, 1);
}

TEST(MessageLoopTest, KilledTimerDeliversNothingMore) {
    MessageLoop<TestMessage> loop;
    loop.SetTimer<TickA>(1);
    std::optional<TestMessage> m = loop.Take(kLongWaitMs);
    ASSERT_TRUE(m && std::holds_alternative<TickA>(*m));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    loop.Target().Post(Ping{});  // queue a tick behind it: it is due by now
    m = loop.Take(0);
    ASSERT_TRUE(m);
    EXPECT_TRUE(std::holds_alternative<Ping>(*m));
    loop.SetTimer<TickB>(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    loop.KillTimer<TickA>();
    loop.KillTimer<TickB>();
    EXPECT_FALSE(loop.Take(30));
}

TEST(MessageLoopTest, PostedTickIsAPlainMessage) {
    MessageLoop<TestMessage> loop;
    loop.SetTimer<TickA>(60'000);
    loop.Target().Post(TickA{});
    std::optional<TestMessage> m = loop.Take(0);
    ASSERT_TRUE(m);
    EXPECT_TRUE(std::holds_alternative<TickA>(*m));
    EXPECT_FALSE(loop.Take(0));
    loop.KillTimer<TickA>();  // leaves the posted kind alone: nothing else was queued
    loop.Target().Post(TickA{});
    loop.KillTimer<TickA>();
    EXPECT_TRUE(loop.Take(0));
}

TEST(MessageLoopTest, QuitFromAnotherThreadEndsRunAndLaterWaits) {
    MessageLoop<TestMessage> loop;
    std::atomic<int> handled{0};
    std::thread runner([&] { loop.Run([&](TestMessage&) { ++handled; }); });
    ASSERT_TRUE(loop.Target().Post(Ping{}));
    loop.Quit();
    runner.join();
    EXPECT_TRUE(loop.QuitRequested());
    EXPECT_FALSE(loop.Take(0));
    EXPECT_FALSE(loop.Take(-1));  // returns at once instead of hanging
    EXPECT_LE(handled.load(), 1);
}

TEST(MessageLoopTest, TakeWaitsForALatePost) {
    MessageLoop<TestMessage> loop;
    EXPECT_FALSE(loop.Take(10));
    std::thread poster([target = loop.Target()] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        target.Post(Ping{1, 0});
    });
    std::optional<TestMessage> m = loop.Take(kLongWaitMs);
    ASSERT_TRUE(m);
    EXPECT_EQ(std::get<Ping>(*m).sender, 1);
    poster.join();
}

}  // namespace
}  // namespace quillbox::platform
