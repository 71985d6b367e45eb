// The soft limit of open descriptors is raised to the hard one, once: a second call finds
// nothing to raise.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "platform/OpenFileLimit.h"

namespace quillbox::platform {
namespace {

TEST(OpenFileLimitTest, TheSoftLimitIsRaisedToTheHardOneOnce) {
    rlimit start{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &start), 0);
    if (start.rlim_max == RLIM_INFINITY || start.rlim_max <= 64) {
        GTEST_SKIP() << "no finite hard limit to raise to";
    }
    rlimit lowered = start;
    lowered.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);

    const std::optional<RaisedLimit> raised = RaiseOpenFileLimit();
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->from, 64u);
    EXPECT_EQ(raised->to, start.rlim_max);
    rlimit now{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
    EXPECT_EQ(now.rlim_cur, start.rlim_max);
    EXPECT_FALSE(RaiseOpenFileLimit());

    ::setrlimit(RLIMIT_NOFILE, &start);
}

}  // namespace
}  // namespace quillbox::platform
