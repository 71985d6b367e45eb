// How many Warning lines the connections that have not logged in may write together: a few per
// second, the rest counted and reported as one line per report period, so that strangers on
// many connections cannot fill the logbook. Shared by every connection thread (thread-safe);
// the server core owns it and ticks it once a second.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Mutex.h"

namespace quillbox::server {

class AnonymousWarningLimit {
  public:
    static constexpr int kLinesPerSecond = 10;
    static constexpr int kReportSeconds = 10;

    explicit AnonymousWarningLimit(int linesPerSecond = kLinesPerSecond,
                                   int reportSeconds = kReportSeconds)
        : linesPerSecond_(linesPerSecond), reportSeconds_(reportSeconds) {}
    AnonymousWarningLimit(const AnonymousWarningLimit&) = delete;
    AnonymousWarningLimit& operator=(const AnonymousWarningLimit&) = delete;

    // A line that stands for `warnings` warnings: true when it may be written now; otherwise
    // they are counted for the next report.
    bool Admit(std::int64_t warnings = 1);
    // Once a second: a new budget of lines; at the end of a report period the count of
    // warnings left out since the last report (0 when none).
    std::int64_t Tick();
    // The count not reported yet, taken now (the core's stop).
    std::int64_t TakeUnreported();

    // The report line of a count.
    static std::string ReportText(std::int64_t warnings);

  private:
    const int linesPerSecond_;
    const int reportSeconds_;
    platform::Mutex mutex_;
    int linesThisSecond_ GUARDED_BY(mutex_) = 0;
    int secondsSinceReport_ GUARDED_BY(mutex_) = 0;
    std::int64_t unreported_ GUARDED_BY(mutex_) = 0;
};

}  // namespace quillbox::server
