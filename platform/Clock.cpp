#include "platform/Clock.h"

#include <algorithm>
#include <cstdint>
#include <ctime>

namespace quillbox::platform {

namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kUnixEpochAsFileTime = 116'444'736'000'000'000;

LocalTime FromTm(const std::tm& tm, int millisecond) {
    LocalTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.millisecond = millisecond;
    t.dayOfWeek = tm.tm_wday;
    return t;
}

LocalTime UnixToLocal(std::time_t seconds, int millisecond) {
    std::tm tm{};
    if (::localtime_r(&seconds, &tm) == nullptr) {
        return LocalTime{};
    }
    return FromTm(tm, millisecond);
}

timespec RealtimeNow() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return ts;
}

class SystemClock final : public Clock {
  public:
    LocalTime Now() const override { return NowLocal(); }
    std::int64_t MonotonicMs() const override { return platform::MonotonicMs(); }
};

}  // namespace

LocalTime NowLocal() {
    const timespec ts = RealtimeNow();
    return UnixToLocal(ts.tv_sec, static_cast<int>(ts.tv_nsec / 1'000'000));
}

FileTime NowFileTime() {
    const timespec ts = RealtimeNow();
    return UnixToFileTime(ts.tv_sec, ts.tv_nsec);
}

std::int64_t MonotonicMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

LocalTime FileTimeToLocal(FileTime t) {
    const std::int64_t seconds = FileTimeToUnixSeconds(t);
    const auto rest = static_cast<std::int64_t>(t % kTicksPerSecond);
    return UnixToLocal(static_cast<std::time_t>(seconds), static_cast<int>(rest / 10'000));
}

FileTime LocalToFileTime(const LocalTime& t) {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;  // let the time zone decide whether summer time applies
    const std::time_t seconds = ::mktime(&tm);
    return UnixToFileTime(seconds, static_cast<std::int64_t>(t.millisecond) * 1'000'000);
}

std::int64_t FileTimeToUnixSeconds(FileTime t) {
    // Floor division, so times before 1970 round towards the past like the 100 ns remainder.
    const auto clamped = static_cast<std::int64_t>(std::min<FileTime>(t, INT64_MAX));
    const std::int64_t ticks = clamped - kUnixEpochAsFileTime;
    std::int64_t seconds = ticks / kTicksPerSecond;
    if (ticks % kTicksPerSecond < 0) {
        --seconds;
    }
    return seconds;
}

timespec FileTimeToTimespec(FileTime t) {
    const auto clamped = static_cast<std::int64_t>(std::min<FileTime>(t, INT64_MAX));
    const std::int64_t ticks = clamped - kUnixEpochAsFileTime;
    std::int64_t seconds = ticks / kTicksPerSecond;
    std::int64_t rest = ticks % kTicksPerSecond;
    if (rest < 0) {
        --seconds;
        rest += kTicksPerSecond;
    }
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(seconds);
    ts.tv_nsec = static_cast<long>(rest * 100);
    return ts;
}

FileTime UnixToFileTime(std::int64_t seconds, std::int64_t nanoseconds) {
    const std::int64_t minSeconds = -kUnixEpochAsFileTime / kTicksPerSecond;
    if (seconds < minSeconds) {
        return 0;
    }
    if (seconds - minSeconds > INT64_MAX / kTicksPerSecond - 1) {
        return static_cast<FileTime>(INT64_MAX);
    }
    const std::int64_t ticks = (seconds - minSeconds) * kTicksPerSecond + nanoseconds / 100;
    return ticks < 0 ? 0 : static_cast<FileTime>(ticks);
}

const Clock& Clock::System() {
    static const SystemClock clock;
    return clock;
}

}  // namespace quillbox::platform
