#include "common/log/LogEntry.h"

namespace quillbox {

void LogTarget::Log(std::int32_t level, std::string text) const {
    if (!target_.IsValid()) {
        return;
    }
    target_.PostRecord(WM_LOG_ENTRY, LogEntry{std::move(text), level});
}

void LogTarget::LogUser(std::string text) const {
    if (!target_.IsValid()) {
        return;
    }
    target_.PostRecord(WM_LOG_USER_ENTRY, LogEntry{std::move(text), kLogInfo});
}

}  // namespace quillbox
