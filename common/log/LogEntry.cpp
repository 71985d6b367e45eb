#include "common/log/LogEntry.h"

namespace quillbox {

void LogTarget::Log(std::int32_t level, std::string text) const {
    // The logbook keeps errors and warnings; the rest only goes to a display that shows it.
    if (levelFilter_ && level > kLogWarning && level > levelFilter_->load()) {
        return;
    }
    target_.Post(LogEntry{std::move(text), level});
}

void LogTarget::LogUser(std::string text) const {
    target_.Post(UserActivityEntry{std::move(text)});
}

}  // namespace quillbox
