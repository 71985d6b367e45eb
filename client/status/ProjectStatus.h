// What a project of the client is doing and how its last cycle went, as kept in its status file
// ".\Config\Status_%s.txt" (project name): "key=value" lines, read back by --status. Plain
// values and pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace quillbox::client {

enum class ProjectState { Idle, Scanning, Waiting, Transferring, Stopped };

// "idle", "scanning", "waiting", "transferring", "stopped"
std::string_view StateWord(ProjectState state);

struct CycleCounts {
    int sent = 0;
    int received = 0;
    int deleted = 0;  // on either side
    bool operator==(const CycleCounts&) const = default;
};

struct ProjectStatus {
    std::string project;
    int pid = 0;  // of the client that wrote it
    ProjectState state = ProjectState::Idle;
    std::string updated;  // when it was written
    // The cycle under way (state scanning, waiting or transferring).
    std::string cycleStart;
    CycleCounts counts;
    std::string file;  // "folder\file" of the transfer under way
    std::uint64_t bytesDone = 0;
    std::uint64_t bytesTotal = 0;  // 0 while unknown
    // The last cycle that ended.
    std::string lastStart;
    std::string lastEnd;
    std::string lastOutcome;  // "succeeded", "failed", or empty before the first cycle
    // Why the last failed cycle failed, in one line (kept while later cycles succeed).
    std::string lastFailure;
    std::string lastFailureAt;
    // The last cycle failed before it reached the server (no connection could be made).
    bool unreachable = false;
    CycleCounts lastCounts;
    bool operator==(const ProjectStatus&) const = default;
};

// "2024-05-01 12:00:03"
std::string StatusTime(const platform::LocalTime& t);

std::string FormatStatus(const ProjectStatus& status);
// Unknown keys are ignored, so that older readers take newer files; nothing without "project".
std::optional<ProjectStatus> ParseStatus(std::string_view text);

// A cycle's failure reason says no connection to the server could be made (the sessions'
// "unable to connect to server" texts), as against a refusal or a failure on the way.
bool ServerUnreachable(std::string_view reason);

}  // namespace quillbox::client
