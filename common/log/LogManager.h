// The log manager: one thread that takes the log entries of every thread of a program, writes
// Error and Warning lines to the monthly logbook (the client also its user-activity lines) and
// hands the lines that pass the level filter to a display. Start, Stop and the accessors belong
// to the owner's thread; SetLevelFilter may be called from any thread; producers hold LogTarget.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "common/log/LogEntry.h"
#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/MessageLoop.h"

namespace quillbox {

class LogDisplay;

class LogManager {
  public:
    // Server: ends on CloseLog. Client: writes UserActivityEntry lines, has no close message.
    enum class Variant { Server, Client };

    explicit LogManager(const platform::Clock& clock = platform::Clock::System());
    ~LogManager();  // Stop()
    LogManager(const LogManager&) = delete;
    LogManager& operator=(const LogManager&) = delete;

    // Starts the thread; it posts LogReady to owner once it handles messages. display may be
    // null and must outlive the run. False when already running.
    bool Start(platform::MessageTarget<LogReady> owner, std::int32_t levelFilter, Variant variant,
               LogDisplay* display = nullptr);
    // Handles what was posted before, ends the thread and waits for it. A later Start begins a
    // new run (new queue, new file object with reporting on); old targets stay invalid.
    void Stop();
    // Waits up to timeoutMs (< 0: forever) for the thread to end by itself (CloseLog).
    bool WaitFinished(int timeoutMs);
    bool IsRunning() const;

    // What producers post entries through; invalid before Start and after Stop.
    LogTarget Target() const { return LogTarget(target_, levelFilter_); }
    // The queue itself, for ShowLogWindow and CloseLog.
    platform::MessageTarget<LogMessage> WindowTarget() const { return target_; }

    void SetLevelFilter(std::int32_t filter) { levelFilter_->store(filter); }
    std::int32_t LevelFilter() const { return levelFilter_->load(); }

    // "Error", "Warning", "Info"; empty for any other level.
    static std::string LevelWord(std::int32_t level);
    // "%d.%m.%y %H:%M:%S"
    static std::string FormatTimeStamp(const platform::LocalTime& t);
    static std::string LogbookFileName(const platform::LocalTime& t);
    static std::string UserActivityFileName(const platform::LocalTime& t);

  private:
    void Run(platform::MessageTarget<LogReady> owner, Variant variant, LogDisplay* display);

    const platform::Clock& clock_;
    // Shared with the targets, which drop what it filters out.
    std::shared_ptr<std::atomic<std::int32_t>> levelFilter_ =
        std::make_shared<std::atomic<std::int32_t>>(0);
    std::unique_ptr<platform::MessageLoop<LogMessage>> loop_;
    platform::MessageTarget<LogMessage> target_;
    std::unique_ptr<platform::Event> finished_;
    std::thread thread_;
};

}  // namespace quillbox
