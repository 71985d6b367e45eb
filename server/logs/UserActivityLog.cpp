#include "server/logs/UserActivityLog.h"

#include "server/logs/AppendLine.h"
#include "server/logs/TimeText.h"

namespace quillbox::server {

void UserActivityLog::Write(const std::string& text) {
    platform::MutexLock lock(writeMutex_);
    // One reading of the clock names both the line and its file, so a line written at the last
    // second of a month goes into that month's file.
    const platform::LocalTime now = clock_.Now();
    AppendLine(MonthlyLogName("logs\\Server UserLog", now), FormatStamp(now) + ": " + text);
}

}  // namespace quillbox::server
