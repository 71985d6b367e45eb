// A log entry and the log messages; LogTarget is what producers on any thread hold to post them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "platform/MessageLoop.h"

namespace quillbox {

struct LogEntry {
    std::string text;  // without time or level
    std::int32_t level = 0;
};

enum LogLevel : std::int32_t { kLogError = 0, kLogWarning = 1, kLogInfo = 2 };

// A client user-activity line.
struct UserActivityEntry {
    std::string text;
};
// The owner asks for the log window to be shown.
struct ShowLogWindow {};
// The server's log manager ends after what was posted before (the client's goes on).
struct CloseLog {};
// LogManager::Stop's own: the thread ends after what was posted before, whatever the variant.
struct StopLogThread {};

// What a log manager's queue carries.
using LogMessage =
    std::variant<LogEntry, UserActivityEntry, ShowLogWindow, CloseLog, StopLogThread>;

// Posted by the log manager to its owner once it handles messages.
struct LogReady {};

// Copyable handle to a log manager's queue. Without a log manager (default-constructed, or the
// manager is gone) entries are dropped, as producers drop them before the log window exists.
// Given the manager's level filter, an entry that neither the logbook nor the display would take
// is dropped by its producer, without a post.
class LogTarget {
  public:
    LogTarget() = default;
    explicit LogTarget(platform::MessageTarget<LogMessage> target,
                       std::shared_ptr<const std::atomic<std::int32_t>> levelFilter = nullptr)
        : target_(std::move(target)), levelFilter_(std::move(levelFilter)) {}

    void Log(std::int32_t level, std::string text) const;
    void Error(std::string text) const { Log(kLogError, std::move(text)); }
    void Warning(std::string text) const { Log(kLogWarning, std::move(text)); }
    void Info(std::string text) const { Log(kLogInfo, std::move(text)); }
    // A client user-activity line (its level is ignored).
    void LogUser(std::string text) const;
    bool IsValid() const { return target_.IsValid(); }

  private:
    platform::MessageTarget<LogMessage> target_;
    std::shared_ptr<const std::atomic<std::int32_t>> levelFilter_;
};

}  // namespace quillbox
