#include "common/log/LogManager.h"

#include <chrono>
#include <cstdio>

#include "common/log/HeldLogFile.h"
#include "common/log/LogDisplay.h"
#include "common/program/WorkingFolders.h"
#include "common/text/Text.h"

namespace quillbox {

namespace {

std::string MonthlyName(const char* stem, const platform::LocalTime& t) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s %d_%02d.log", stem, t.year, t.month);
    return WorkingPath(kLogsFolder, buf);
}

}  // namespace

LogManager::LogManager(const platform::Clock& clock) : clock_(clock) {}

LogManager::~LogManager() {
    Stop();
}

std::string LogManager::LevelWord(std::int32_t level) {
    switch (level) {
        case kLogError:
            return "Error";
        case kLogWarning:
            return "Warning";
        case kLogInfo:
            return "Info";
        default:
            return {};
    }
}

std::string LogManager::FormatTimeStamp(const platform::LocalTime& t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%02d %02d:%02d:%02d", t.day, t.month,
                  ((t.year % 100) + 100) % 100, t.hour, t.minute, t.second);
    return buf;
}

std::string LogManager::LogbookFileName(const platform::LocalTime& t) {
    return MonthlyName("Server Logbook", t);
}

std::string LogManager::UserActivityFileName(const platform::LocalTime& t) {
    return MonthlyName("Client User", t);
}

bool LogManager::Start(platform::MessageTarget<LogReady> owner, std::int32_t levelFilter,
                       Variant variant, LogDisplay* display) {
    if (thread_.joinable()) {
        return false;
    }
    levelFilter_->store(levelFilter);
    loop_ = std::make_unique<platform::MessageLoop<LogMessage>>();
    target_ = loop_->Target();
    finished_ = std::make_unique<platform::Event>(platform::Event::ResetMode::Manual);
    thread_ = std::thread(
        [this, owner = std::move(owner), variant, display] { Run(owner, variant, display); });
    return true;
}

void LogManager::Stop() {
    if (thread_.joinable()) {
        // Handled after everything posted before it, so an entry posted just before shutdown
        // is still written.
        if (!target_.Post(StopLogThread{})) {
            loop_->Quit();
        }
        thread_.join();
    }
    target_ = {};
    loop_.reset();
    finished_.reset();
}

bool LogManager::WaitFinished(int timeoutMs) {
    if (!finished_) {
        return true;
    }
    return finished_->Wait(timeoutMs);
}

bool LogManager::IsRunning() const {
    return thread_.joinable() && finished_ && !finished_->IsSet();
}

void LogManager::Run(platform::MessageTarget<LogReady> owner, Variant variant,
                     LogDisplay* display) {
    // Each file stays open for the run (the client writes a user-activity line per file it
    // moves); the display hears of the failures to open until the first successful open (the
    // lines themselves still reach it).
    HeldLogFile logbook;
    HeldLogFile userActivity;
    bool tellFailures = true;
    const auto appendLine = [&](HeldLogFile& file, const std::string& name,
                                const std::string& line) {
        const Status opened = file.Append(name, line);
        if (opened.Ok()) {
            tellFailures = false;
        } else if (tellFailures && display) {
            display->FileFailed(opened);
        }
    };
    platform::MessageLoop<LogMessage>& loop = *loop_;
    if (display) {
        display->Started(*this);
    }
    owner.Post(LogReady{});

    struct Handler {
        const LogManager& self;
        const decltype(appendLine)& append;
        HeldLogFile& logbook;
        HeldLogFile& userActivity;
        platform::MessageLoop<LogMessage>& loop;
        Variant variant;
        LogDisplay* display;

        void operator()(const LogEntry& entry) const {
            // One reading for stamp and file name: a line never lands in the other month.
            platform::LocalTime now = self.clock_.Now();
            // Escaped here, where every line of the logbook and the display is made, so that
            // no producer can let a peer's text start a forged line.
            std::string line = FormatTimeStamp(now) + " - " + LevelWord(entry.level) + ": " +
                               EscapedForLog(entry.text);
            if (entry.level == kLogError || entry.level == kLogWarning) {
                append(logbook, LogbookFileName(now), line);
            }
            if (display && entry.level <= self.levelFilter_->load()) {
                display->AddLine(line + "\r\n", entry.level);
            }
        }
        void operator()(const UserActivityEntry& entry) const {
            if (variant != Variant::Client) {
                return;
            }
            platform::LocalTime now = self.clock_.Now();
            append(userActivity, UserActivityFileName(now),
                   FormatTimeStamp(now) + " - " + EscapedForLog(entry.text));
        }
        void operator()(const ShowLogWindow&) const {
            if (display) {
                display->Show();
            }
        }
        void operator()(const CloseLog&) const {
            if (variant == Variant::Server) {
                loop.Quit();
            }
        }
        void operator()(const StopLogThread&) const { loop.Quit(); }
    };
    const Handler handler{*this, appendLine, logbook, userActivity, loop, variant, display};
    // A line waits a millisecond at most, and a burst of lines costs its producers no wake each.
    loop.Run([&](LogMessage& m) { std::visit(handler, m); }, std::chrono::milliseconds(1));

    logbook.Close();
    userActivity.Close();
    finished_->Set();
}

}  // namespace quillbox
