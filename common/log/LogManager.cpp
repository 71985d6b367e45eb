#include "common/log/LogManager.h"

#include <cstdio>

#include "common/log/LogDisplay.h"
#include "common/program/WorkingFolders.h"
#include "common/text/Text.h"
#include "common/text/TextFile.h"

namespace quillbox {

namespace {

constexpr unsigned kAppendFlags =
    TextFile::modeCreate | TextFile::modeNoTruncate | TextFile::modeWrite;  // 0x3001

// Opened and closed for every line, so the monthly files can be copied between entries. Only a
// failure to open comes back: once a file has opened, the rest of its line is written or not.
Status AppendLine(TextFile& file, const std::string& name, const std::string& line) {
    if (Status opened = file.Open(name, kAppendFlags); !opened) {
        return opened;
    }
    file.SeekToEnd();
    file.WriteLine(line);
    file.Close();
    return {};
}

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
    levelFilter_.store(levelFilter);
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
    // One file object per run, reused for every line; the display hears of the failures to open
    // until the first successful open (the lines themselves still reach it).
    TextFile file;
    // Peers' names, paths and addresses: for the owner alone.
    file.SetOwnerOnly(true);
    bool tellFailures = true;
    const auto appendLine = [&](const std::string& name, const std::string& line) {
        const Status opened = AppendLine(file, name, line);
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
                append(LogbookFileName(now), line);
            }
            if (display && entry.level <= self.levelFilter_.load()) {
                display->AddLine(line + "\r\n", entry.level);
            }
        }
        void operator()(const UserActivityEntry& entry) const {
            if (variant != Variant::Client) {
                return;
            }
            platform::LocalTime now = self.clock_.Now();
            append(UserActivityFileName(now),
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
    const Handler handler{*this, appendLine, loop, variant, display};
    loop.Run([&](LogMessage& m) { std::visit(handler, m); });

    file.Close();
    finished_->Set();
}

}  // namespace quillbox
