// Local time, Windows file times and a monotonic clock; Clock is the seam tests replace.
#pragma once

#include <cstdint>
#include <ctime>

namespace quillbox::platform {

// 100 ns units since 1601-01-01 UTC.
using FileTime = std::uint64_t;

struct LocalTime {
    int year = 1601;  // four digits
    int month = 1;    // 1-12
    int day = 1;      // 1-31
    int hour = 0;     // 0-23
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int dayOfWeek = 0;  // 0 = Sunday
};

LocalTime NowLocal();
FileTime NowFileTime();
std::int64_t MonotonicMs();

// Conversions through the machine's time zone.
LocalTime FileTimeToLocal(FileTime t);
FileTime LocalToFileTime(const LocalTime& t);
std::int64_t FileTimeToUnixSeconds(FileTime t);
FileTime UnixToFileTime(std::int64_t seconds, std::int64_t nanoseconds = 0);
// The system's form of a file time, for setting it on a file (times before 1970 round down).
timespec FileTimeToTimespec(FileTime t);

// The clock a component reads; the system clock by default, a fake one in tests.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual LocalTime Now() const = 0;
    virtual std::int64_t MonotonicMs() const = 0;
    static const Clock& System();
};

}  // namespace quillbox::platform
