#include "client/status/StatusFile.h"

#include "platform/File.h"
#include "platform/FileSystem.h"

namespace quillbox::client {

StatusFile::StatusFile(std::string path, const platform::Clock& clock, int minIntervalMs)
    : path_(std::move(path)), clock_(clock), minIntervalMs_(minIntervalMs) {}

bool StatusFile::Due() const {
    return !lastWriteMs_ || clock_.MonotonicMs() - *lastWriteMs_ >= minIntervalMs_;
}

bool StatusFile::Write(const ProjectStatus& status) {
    lastWriteMs_ = clock_.MonotonicMs();
    // No flush to the disk: the file describes the moment and is rewritten soon anyway.
    const std::string temp = path_ + ".tmp";
    const std::string text = FormatStatus(status);
    platform::File file;
    platform::File::Mode mode;
    mode.access = platform::File::Access::Write;
    mode.create = true;
    mode.truncate = true;
    mode.ownerOnly = true;  // what the project is doing, file by file
    bool ok = file.Open(temp, mode) == platform::FileError::None &&
              file.Write(text.data(), text.size()) == platform::FileError::None;
    ok = file.Close() == platform::FileError::None && ok;
    if (!ok || !platform::fs::Move(temp, path_)) {
        platform::fs::Delete(temp);
        return false;
    }
    return true;
}

std::optional<ProjectStatus> StatusFile::Read(const std::string& path) {
    std::string text;
    if (!platform::fs::ReadWholeFile(path, text)) {
        return std::nullopt;
    }
    return ParseStatus(text);
}

}  // namespace quillbox::client
