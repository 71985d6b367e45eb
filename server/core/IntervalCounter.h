// Counts one-second ticks and fires every intervalMinutes * 60 of them (every tick for 0 or
// less, as a non-numeric interval setting reads 0). Core thread only.
#pragma once

#include <cstdint>

namespace quillbox::server {

class IntervalCounter {
  public:
    void Reset(std::int32_t intervalMinutes) {
        ticks_ = 0;
        minutes_ = intervalMinutes;
    }
    // True when this tick completes the interval; the count then starts again.
    bool Tick() {
        if (++ticks_ >= static_cast<std::int64_t>(minutes_) * 60) {
            ticks_ = 0;
            return true;
        }
        return false;
    }
    std::int32_t Ticks() const { return static_cast<std::int32_t>(ticks_); }

  private:
    std::int64_t ticks_ = 0;
    std::int32_t minutes_ = 0;
};

}  // namespace quillbox::server
