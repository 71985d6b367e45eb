#include "platform/Signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

namespace quillbox::platform {
namespace {

TEST(SignalsTest, WaitForTakesAPendingSignalOrReturnsNothingAfterItsTime) {
    SignalWaiter waiter;
    EXPECT_EQ(waiter.WaitFor(10), std::nullopt);
    ::kill(::getpid(), SIGHUP);
    EXPECT_EQ(waiter.WaitFor(5000), ProcessSignal::Hangup);
    ::kill(::getpid(), SIGTERM);
    EXPECT_EQ(waiter.WaitFor(5000), ProcessSignal::Terminate);
}

}  // namespace
}  // namespace quillbox::platform
