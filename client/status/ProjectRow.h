// One line of the client window's project list, made from the project's status file and the
// pause state (what --status reads): its state in a word, the last synchronisation, the file
// under way with its percent, the last error in one sentence and the files sent, received and
// deleted. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>

#include "client/status/ProjectStatus.h"

namespace quillbox::client {

enum class RowState { NotYet, UpToDate, Synchronising, Failed, Offline, Paused };

struct ProjectRow {
    std::string project;
    RowState state = RowState::NotYet;
    std::string stateText;  // "up to date", "synchronising (receiving)", "paused", ...
    std::string lastSync;   // "2024-05-01 12:00:03", or "never"
    std::string file;       // the transfer under way, "folder\file"; empty when none
    int percent = -1;       // of that transfer; -1 while unknown or none
    std::string lastError;  // why the last cycle failed, while it is the last one
    CycleCounts counts;     // of the cycle under way, or else of the last one
    bool paused = false;
    bool operator==(const ProjectRow&) const = default;
};

ProjectRow MakeProjectRow(const std::string& project, const std::optional<ProjectStatus>& status,
                          bool paused);

}  // namespace quillbox::client
