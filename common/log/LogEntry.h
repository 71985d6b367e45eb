// A log entry and the log messages; LogTarget is what producers on any thread hold to post them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/MessageLoop.h"

namespace quillbox {

struct LogEntry {
    std::string text;  // without time or level
    std::int32_t level = 0;
};

enum LogLevel : std::int32_t { kLogError = 0, kLogWarning = 1, kLogInfo = 2 };

constexpr unsigned WM_LOG_SHOW = platform::WM_APP + 10000;
constexpr unsigned WM_LOG_READY = platform::WM_APP + 10001;
constexpr unsigned WM_LOG_ENTRY = platform::WM_APP + 10002;
constexpr unsigned WM_LOG_USER_ENTRY = platform::WM_APP + 10003;
constexpr unsigned WM_LOG_CLOSE = platform::WM_APP + 10009;

// Copyable handle to a log manager's queue. Without a log manager (default-constructed, or the
// manager is gone) entries are dropped, as producers drop them before the log window exists.
class LogTarget {
  public:
    LogTarget() = default;
    explicit LogTarget(platform::MessageTarget target) : target_(std::move(target)) {}

    void Log(std::int32_t level, std::string text) const;
    void Error(std::string text) const { Log(kLogError, std::move(text)); }
    void Warning(std::string text) const { Log(kLogWarning, std::move(text)); }
    void Info(std::string text) const { Log(kLogInfo, std::move(text)); }
    // A client user-activity line (its level is ignored).
    void LogUser(std::string text) const;
    bool IsValid() const { return target_.IsValid(); }

  private:
    platform::MessageTarget target_;
};

}  // namespace quillbox
