// The core's thread as the tray programs' main dialogs run it.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "common/gui/CoreThread.h"

namespace quillbox::gui {
namespace {

TEST(CoreThreadTest, EndedComesOnTheGuiThreadWithTheThreadJoined) {
    QObject context;
    CoreThread core;
    std::atomic<bool> ran{false};
    int ended = 0;
    bool runningWhenEnded = true;
    std::thread::id endedOn;
    core.Start(
        &context, [&] { ran = true; },
        [&] {
            ++ended;
            runningWhenEnded = core.Running();
            endedOn = std::this_thread::get_id();
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended > 0; }, 10000));
    EXPECT_TRUE(ran.load());
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(runningWhenEnded);
    EXPECT_EQ(endedOn, std::this_thread::get_id());
}

// A dialog going away waits while handling events; ended may run in between, and the thread is
// still joined once (a second join would end the program).
TEST(CoreThreadTest, WaitingWhileHandlingEventsJoinsOnceWhetherEndedRunsMeanwhileOrLater) {
    for (int round = 0; round < 20; ++round) {
        QObject context;
        CoreThread core;
        std::atomic<bool> release{false};
        int ended = 0;
        core.Start(
            &context,
            [&] {
                while (!release.load()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            },
            [&] { ++ended; });
        QTimer::singleShot(0, &context, [&] { release = true; });
        core.WaitForEnd(true);
        EXPECT_FALSE(core.Running());
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended > 0; }, 10000));
        QTest::qWait(1);
        EXPECT_EQ(ended, 1);
    }
}

}  // namespace
}  // namespace quillbox::gui
