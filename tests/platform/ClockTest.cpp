#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace quillbox::platform {
namespace {

constexpr FileTime kUnixEpoch = 116444736000000000ull;

// Sets the time zone for one test and restores the previous setting.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

  private:
    std::optional<std::string> old_;
};

TEST(ClockTest, UnixAndFileTimeConversions) {
    EXPECT_EQ(UnixToFileTime(0), kUnixEpoch);
    EXPECT_EQ(UnixToFileTime(1, 150), kUnixEpoch + 10'000'000 + 1);
    EXPECT_EQ(UnixToFileTime(1'700'000'000, 999'999'999), 133'444'736'009'999'999ull);
    EXPECT_EQ(FileTimeToUnixSeconds(kUnixEpoch), 0);
    EXPECT_EQ(FileTimeToUnixSeconds(kUnixEpoch + 9'999'999), 0);
    EXPECT_EQ(FileTimeToUnixSeconds(kUnixEpoch + 10'000'000), 1);
    // Before 1970 the seconds round down, not towards zero.
    EXPECT_EQ(FileTimeToUnixSeconds(kUnixEpoch - 1), -1);
    EXPECT_EQ(FileTimeToUnixSeconds(0), -11'644'473'600);
    EXPECT_EQ(UnixToFileTime(-11'644'473'600), 0u);
    EXPECT_EQ(UnixToFileTime(-20'000'000'000), 0u);  // before 1601 clamps
}

TEST(ClockTest, LocalTimeInAKnownZone) {
    ScopedTimeZone tz("UTC0");
    // 2000-02-29 12:34:56.789 UTC, a Tuesday.
    const FileTime t = UnixToFileTime(951'827'696, 789'000'000);
    const LocalTime local = FileTimeToLocal(t);
    EXPECT_EQ(local.year, 2000);
    EXPECT_EQ(local.month, 2);
    EXPECT_EQ(local.day, 29);
    EXPECT_EQ(local.hour, 12);
    EXPECT_EQ(local.minute, 34);
    EXPECT_EQ(local.second, 56);
    EXPECT_EQ(local.millisecond, 789);
    EXPECT_EQ(local.dayOfWeek, 2);
    EXPECT_EQ(LocalToFileTime(local), t);
}

TEST(ClockTest, LocalTimeFollowsTheZoneAndSummerTime) {
    ScopedTimeZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
    LocalTime winter = FileTimeToLocal(UnixToFileTime(1'704'067'200));  // 2024-01-01 00:00 UTC
    EXPECT_EQ(winter.hour, 1);
    LocalTime summer = FileTimeToLocal(UnixToFileTime(1'719'792'000));  // 2024-07-01 00:00 UTC
    EXPECT_EQ(summer.hour, 2);
    EXPECT_EQ(LocalToFileTime(summer), UnixToFileTime(1'719'792'000));
}

TEST(ClockTest, SystemClockIsPlausible) {
    const Clock& clock = Clock::System();
    EXPECT_EQ(&clock, &Clock::System());
    EXPECT_GE(clock.Now().year, 2024);
    const std::int64_t a = clock.MonotonicMs();
    const std::int64_t b = MonotonicMs();
    EXPECT_LE(a, b);
    EXPECT_GT(NowFileTime(), UnixToFileTime(1'700'000'000));
    const LocalTime now = NowLocal();
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_LT(now.millisecond, 1000);
}

}  // namespace
}  // namespace quillbox::platform
