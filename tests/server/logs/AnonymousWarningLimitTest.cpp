// The shared limit of the warnings of connections that have not logged in: a budget of lines per
// tick from any thread, the rest counted, and the count reported once per period.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "server/logs/AnonymousWarningLimit.h"

namespace quillbox::server {
namespace {

TEST(AnonymousWarningLimitTest, LinesBeyondTheBudgetAreCountedAndReportedOncePerPeriod) {
    AnonymousWarningLimit limit(3, 2);
    EXPECT_TRUE(limit.Admit());
    EXPECT_TRUE(limit.Admit());
    EXPECT_TRUE(limit.Admit(4));
    EXPECT_FALSE(limit.Admit());
    EXPECT_FALSE(limit.Admit(7));  // a connection's own count line stands for its seven
    EXPECT_EQ(limit.Tick(), 0);    // the first second of the period: a new budget only
    EXPECT_TRUE(limit.Admit());
    EXPECT_EQ(limit.Tick(), 8);
    EXPECT_EQ(limit.Tick(), 0);
    EXPECT_EQ(limit.Tick(), 0);  // nothing left out: no report
    for (int i = 0; i < 5; ++i) {
        limit.Admit();
    }
    EXPECT_EQ(limit.TakeUnreported(), 2);
    EXPECT_EQ(limit.TakeUnreported(), 0);
}

TEST(AnonymousWarningLimitTest, ThreadsTogetherGetTheOneBudget) {
    AnonymousWarningLimit limit(10, 1);
    std::atomic<int> admitted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                admitted += limit.Admit() ? 1 : 0;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(admitted.load(), 10);
    EXPECT_EQ(limit.Tick(), 8000 - 10);
}

}  // namespace
}  // namespace quillbox::server
