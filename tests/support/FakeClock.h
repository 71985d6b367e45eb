// A clock that says what the test sets, and the local times that tests build.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/Clock.h"

namespace quillbox::test {

inline platform::LocalTime LocalTimeAt(int year, int month, int day, int hour = 0, int minute = 0,
                                       int second = 0) {
    return {
        .year = year, .month = month, .day = day, .hour = hour, .minute = minute, .second = second};
}

// Now() may be read from the threads under test while the test sets it.
class FakeClock : public platform::Clock {
  public:
    FakeClock() = default;
    explicit FakeClock(platform::LocalTime t) : now_(t) {}
    platform::LocalTime Now() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return now_;
    }
    std::int64_t MonotonicMs() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return monotonicMs_;
    }
    void Set(platform::LocalTime t) {
        std::lock_guard<std::mutex> lock(mutex_);
        now_ = t;
    }
    void SetMonotonicMs(std::int64_t ms) {
        std::lock_guard<std::mutex> lock(mutex_);
        monotonicMs_ = ms;
    }

  private:
    mutable std::mutex mutex_;  // guards now_ and monotonicMs_
    platform::LocalTime now_;
    std::int64_t monotonicMs_ = 0;
};

}  // namespace quillbox::test
