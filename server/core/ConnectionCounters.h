// Connection counters of the core (active, today, parallel today) and their control texts, plus
// the day roll-over with its line in "logs\Connections %d_%02d.log". Core thread only.
#pragma once

#include <cstdint>

#include "platform/Clock.h"
#include "server/model/ServerView.h"

namespace quillbox::server {

class ConnectionCounters {
  public:
    explicit ConnectionCounters(ServerView& view) : view_(view) {}

    // Start of the core: all 0 with the start texts, and today's day remembered.
    void Reset(const platform::LocalTime& now);
    void ConnectionAssigned();
    void ConnectionEnded();
    // True when the day of the month changed: the statistics line was appended and the daily
    // counters start again from the active count.
    bool RollOverIfNewDay(const platform::LocalTime& now);

    std::int32_t Active() const { return active_; }
    std::int32_t Today() const { return today_; }
    std::int32_t Parallel() const { return parallel_; }

  private:
    void ShowActive();
    void ShowToday();
    void ShowParallel();

    ServerView& view_;
    std::int32_t active_ = 0;
    std::int32_t today_ = 0;
    std::int32_t parallel_ = 0;
    int day_ = 0;
};

}  // namespace quillbox::server
