#include "platform/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace quillbox::platform {
namespace {

constexpr int kLongWaitMs = 10'000;  // only reached when delivery is broken
constexpr unsigned kPing = WM_APP + 1;

// Counts how many records are alive, so frees and leaks are visible.
struct Tracked {
    explicit Tracked(std::shared_ptr<std::atomic<int>> c, int v = 0)
        : count(std::move(c)), value(v) {
        ++*count;
    }
    Tracked(Tracked&& o) noexcept : count(o.count), value(o.value) { ++*count; }
    Tracked(const Tracked&) = delete;
    ~Tracked() { --*count; }
    std::shared_ptr<std::atomic<int>> count;
    int value;
};

TEST(MessageLoopTest, PostedMessagesArriveInOrderWithTheirRecords) {
    MessageLoop loop;
    MessageTarget target = loop.Target();
    auto alive = std::make_shared<std::atomic<int>>(0);
    EXPECT_TRUE(target.Post(kPing, 7, -3));
    EXPECT_TRUE(target.PostRecord(kPing + 1, Tracked(alive, 42), 9));
    EXPECT_EQ(*alive, 1);

    Message m;
    ASSERT_TRUE(loop.GetMessage(m, 0));
    EXPECT_EQ(m.id, kPing);
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_EQ(m.lParam, -3);
    EXPECT_EQ(m.Record<Tracked>(), nullptr);

    ASSERT_TRUE(loop.GetMessage(m, 0));
    EXPECT_EQ(m.id, kPing + 1);
    EXPECT_EQ(m.wParam, 9u);
    EXPECT_EQ(m.Record<int>(), nullptr);  // another type is not handed out
    ASSERT_NE(m.Record<Tracked>(), nullptr);
    EXPECT_EQ(m.Record<Tracked>()->value, 42);
    m = Message{};  // the receiver frees the record by dropping the message
    EXPECT_EQ(*alive, 0);
    EXPECT_FALSE(loop.GetMessage(m, 0));
}

TEST(MessageLoopTest, PostingToADestroyedLoopFailsAndFreesTheRecord) {
    auto alive = std::make_shared<std::atomic<int>>(0);
    MessageTarget target;
    EXPECT_FALSE(target.IsValid());
    EXPECT_FALSE(target.Post(kPing));
    {
        MessageLoop loop;
        target = loop.Target();
        EXPECT_TRUE(target.IsValid());
        EXPECT_TRUE(target.PostRecord(kPing, Tracked(alive)));
        EXPECT_EQ(*alive, 1);
    }
    EXPECT_EQ(*alive, 0);  // pending messages were freed with the loop
    EXPECT_FALSE(target.IsValid());
    EXPECT_FALSE(target.PostRecord(kPing, Tracked(alive)));
    EXPECT_EQ(*alive, 0);
    MessageTarget copy = target;
    EXPECT_FALSE(copy.Post(kPing));
}

TEST(MessageLoopTest, PostsFromManyThreadsKeepEachSendersOrder) {
    MessageLoop loop;
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([target = loop.Target(), t] {
            for (int i = 0; i < kEach; ++i) {
                target.Post(kPing, static_cast<std::uintptr_t>(t), i);
            }
        });
    }
    std::map<std::uintptr_t, std::intptr_t> next;
    Message m;
    int received = 0;
    while (received < kThreads * kEach && loop.GetMessage(m, kLongWaitMs)) {
        EXPECT_EQ(m.lParam, next[m.wParam]) << "sender " << m.wParam;
        next[m.wParam] = m.lParam + 1;
        ++received;
    }
    for (auto& s : senders) {
        s.join();
    }
    EXPECT_EQ(received, kThreads * kEach);
}

TEST(MessageLoopTest, TimerTicksOnTheLoopThread) {
    MessageLoop loop;
    std::thread::id loopThread;
    std::vector<std::thread::id> tickThreads;
    std::thread runner([&] {
        loopThread = std::this_thread::get_id();
        loop.SetTimer(5, 2);
        loop.Run([&](Message& m) {
            if (m.id == WM_TIMER && m.wParam == 5) {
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

TEST(MessageLoopTest, TwoTimersAreToldApartByTheirIds) {
    MessageLoop loop;
    loop.SetTimer(1, 1);
    loop.SetTimer(2, 3);
    std::map<std::uintptr_t, int> ticks;
    Message m;
    while ((ticks[1] < 2 || ticks[2] < 2) && loop.GetMessage(m, kLongWaitMs)) {
        ASSERT_EQ(m.id, WM_TIMER);
        ++ticks[m.wParam];
    }
    EXPECT_GE(ticks[1], 2);
    EXPECT_GE(ticks[2], 2);
    EXPECT_EQ(ticks.size(), 2u);
}

TEST(MessageLoopTest, MissedTicksCoalesceIntoOneMessage) {
    MessageLoop loop;
    // Long enough that no second tick falls due between two immediate GetMessage calls.
    loop.SetTimer(3, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    loop.Target().Post(kPing);
    Message m;
    int timerMessages = 0, pings = 0;
    while (loop.GetMessage(m, 0)) {
        (m.id == WM_TIMER ? timerMessages : pings)++;
    }
    EXPECT_EQ(timerMessages, 1);
    EXPECT_EQ(pings, 1);
}

TEST(MessageLoopTest, KilledTimerDeliversNothingMore) {
    MessageLoop loop;
    loop.SetTimer(4, 1);
    Message m;
    ASSERT_TRUE(loop.GetMessage(m, kLongWaitMs));
    ASSERT_EQ(m.id, WM_TIMER);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    loop.Target().Post(kPing);  // queue a tick behind it: it is due by now
    ASSERT_TRUE(loop.GetMessage(m, 0));
    EXPECT_EQ(m.id, kPing);
    loop.SetTimer(6, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    loop.KillTimer(4);
    loop.KillTimer(6);
    EXPECT_FALSE(loop.GetMessage(m, 30));
}

TEST(MessageLoopTest, PostedTimerMessageIsAPlainMessage) {
    MessageLoop loop;
    loop.Target().Post(WM_TIMER, 77);
    Message m;
    ASSERT_TRUE(loop.GetMessage(m, 0));
    EXPECT_EQ(m.id, WM_TIMER);
    EXPECT_EQ(m.wParam, 77u);
    EXPECT_FALSE(loop.GetMessage(m, 0));
}

TEST(MessageLoopTest, QuitFromAnotherThreadEndsRunAndLaterWaits) {
    MessageLoop loop;
    std::atomic<int> handled{0};
    std::thread runner([&] { loop.Run([&](Message&) { ++handled; }); });
    ASSERT_TRUE(loop.Target().Post(kPing));
    loop.Quit();
    runner.join();
    EXPECT_TRUE(loop.QuitRequested());
    Message m;
    EXPECT_FALSE(loop.GetMessage(m, 0));
    EXPECT_FALSE(loop.GetMessage(m, -1));  // returns at once instead of hanging
    EXPECT_LE(handled.load(), 1);
}

TEST(MessageLoopTest, GetMessageWaitsForALatePost) {
    MessageLoop loop;
    Message m;
    EXPECT_FALSE(loop.GetMessage(m, 10));
    std::thread poster([target = loop.Target()] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        target.Post(kPing, 1);
    });
    ASSERT_TRUE(loop.GetMessage(m, kLongWaitMs));
    EXPECT_EQ(m.wParam, 1u);
    poster.join();
}

}  // namespace
}  // namespace quillbox::platform
