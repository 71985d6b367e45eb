#include "server/core/ConnectionCounters.h"

#include <algorithm>
#include <string>

#include "server/logs/AppendLine.h"
#include "server/logs/TimeText.h"

namespace quillbox::server {

void ConnectionCounters::Reset(const platform::LocalTime& now) {
    active_ = today_ = parallel_ = 0;
    view_.SetControlText(kControlActiveConnections, "current connections: 0");
    ShowToday();
    ShowParallel();
    day_ = now.day;
}

void ConnectionCounters::ConnectionAssigned() {
    ++active_;
    ShowActive();
    ++today_;
    ShowToday();
    parallel_ = std::max(parallel_, active_);
    ShowParallel();
}

void ConnectionCounters::ConnectionEnded() {
    --active_;
    ShowActive();
}

bool ConnectionCounters::RollOverIfNewDay(const platform::LocalTime& now) {
    if (now.day == day_) {
        return false;
    }
    day_ = now.day;
    // The line carries the date of the day that has just begun, the figures of the one that ended.
    AppendLine(
        MonthlyLogName("logs\\Connections", now),
        FormatDate(now) + " - " + std::to_string(today_) + " - " + std::to_string(parallel_));
    today_ = active_;
    parallel_ = active_;
    ShowToday();
    ShowParallel();
    return true;
}

void ConnectionCounters::ShowActive() {
    view_.SetControlText(kControlActiveConnections,
                         "active connections: " + std::to_string(active_));
}

void ConnectionCounters::ShowToday() {
    view_.SetControlText(kControlConnectionsToday,
                         "total number connections today: " + std::to_string(today_));
}

void ConnectionCounters::ShowParallel() {
    view_.SetControlText(kControlParallelConnections,
                         "number parallel connections today: " + std::to_string(parallel_));
}

}  // namespace quillbox::server
