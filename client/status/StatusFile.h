// A project's status file: written under a temporary name beside it and renamed over it, so a
// reader never sees half a file; at most every minIntervalMs unless forced, so that progress
// costs a few small writes per second at most. One thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "client/status/ProjectStatus.h"
#include "platform/Clock.h"

namespace quillbox::client {

class StatusFile {
  public:
    static constexpr int kMinIntervalMs = 250;

    StatusFile(std::string path, const platform::Clock& clock, int minIntervalMs = kMinIntervalMs);

    // The last write is at least minIntervalMs ago (or there was none).
    bool Due() const;
    // True when it reached the file.
    bool Write(const ProjectStatus& status);
    const std::string& Path() const { return path_; }

    static std::optional<ProjectStatus> Read(const std::string& path);

  private:
    std::string path_;
    const platform::Clock& clock_;
    int minIntervalMs_;
    std::optional<std::int64_t> lastWriteMs_;
};

}  // namespace quillbox::client
