#include "client/status/StatusFile.h"

#include "client/status/SmallFile.h"
#include "platform/FileSystem.h"

namespace quillbox::client {

StatusFile::StatusFile(std::string path, const platform::Clock& clock, int minIntervalMs)
    : path_(std::move(path)), clock_(clock), minIntervalMs_(minIntervalMs) {}

bool StatusFile::Due() const {
    return !lastWriteMs_ || clock_.MonotonicMs() - *lastWriteMs_ >= minIntervalMs_;
}

bool StatusFile::Write(const ProjectStatus& status) {
    lastWriteMs_ = clock_.MonotonicMs();
    return WriteSmallFile(path_, FormatStatus(status));
}

std::optional<ProjectStatus> StatusFile::Read(const std::string& path) {
    std::string text;
    if (!platform::fs::ReadWholeFile(path, text)) {
        return std::nullopt;
    }
    return ParseStatus(text);
}

}  // namespace quillbox::client
