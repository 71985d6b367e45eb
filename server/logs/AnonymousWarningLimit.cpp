#include "server/logs/AnonymousWarningLimit.h"

namespace quillbox::server {

bool AnonymousWarningLimit::Admit(std::int64_t warnings) {
    platform::MutexLock lock(mutex_);
    if (linesThisSecond_ < linesPerSecond_) {
        ++linesThisSecond_;
        return true;
    }
    unreported_ += warnings;
    return false;
}

std::int64_t AnonymousWarningLimit::Tick() {
    platform::MutexLock lock(mutex_);
    linesThisSecond_ = 0;
    if (++secondsSinceReport_ < reportSeconds_) {
        return 0;
    }
    secondsSinceReport_ = 0;
    const std::int64_t count = unreported_;
    unreported_ = 0;
    return count;
}

std::int64_t AnonymousWarningLimit::TakeUnreported() {
    platform::MutexLock lock(mutex_);
    const std::int64_t count = unreported_;
    unreported_ = 0;
    return count;
}

std::string AnonymousWarningLimit::ReportText(std::int64_t warnings) {
    return "network handling: " + std::to_string(warnings) +
           " more warnings of connections that had not logged in were not logged";
}

}  // namespace quillbox::server
