#include "common/log/LogEntry.h"

namespace quillbox {

void LogTarget::Log(std::int32_t level, std::string text) const {
    if (!target_.IsValid()) {
        return;
    }
    target_.Post(LogEntry{std::move(text), level});
}

void LogTarget::LogUser(std::string text) const {
    if (!target_.IsValid()) {
        return;
    }
    target_.Post(UserActivityEntry{std::move(text)});
}

}  // namespace quillbox
