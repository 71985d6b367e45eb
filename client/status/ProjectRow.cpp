#include "client/status/ProjectRow.h"

#include <algorithm>

namespace quillbox::client {

ProjectRow MakeProjectRow(const std::string& project, const std::optional<ProjectStatus>& status,
                          bool paused) {
    ProjectRow row;
    row.project = project;
    row.paused = paused;
    row.lastSync = "never";
    if (!status) {
        row.state = paused ? RowState::Paused : RowState::NotYet;
        row.stateText = paused ? "paused" : "not synchronised yet";
        return row;
    }
    const ProjectStatus& s = *status;
    if (!s.lastEnd.empty()) {
        row.lastSync = s.lastEnd + (s.lastOutcome == "failed" ? " (failed)" : "");
    }
    if (s.lastOutcome == "failed") {
        row.lastError = s.lastFailure;
    }
    const bool busy = s.state == ProjectState::Scanning || s.state == ProjectState::Waiting ||
                      s.state == ProjectState::Transferring;
    row.counts = busy ? s.counts : s.lastCounts;
    if (busy) {
        // A paused project ends the cycle it had begun.
        row.state = RowState::Synchronising;
        row.stateText = std::string("synchronising (") + std::string(StateWord(s.state)) + ")";
        row.file = s.file;
        if (!s.file.empty() && s.bytesTotal > 0) {
            row.percent =
                static_cast<int>(std::min(s.bytesDone, s.bytesTotal) * 100 / s.bytesTotal);
        }
    } else if (paused) {
        row.state = RowState::Paused;
        row.stateText = "paused";
    } else if (s.state == ProjectState::Stopped) {
        row.state = RowState::NotYet;
        row.stateText = "stopped";
    } else if (s.lastOutcome == "failed") {
        row.state = s.unreachable ? RowState::Offline : RowState::Failed;
        row.stateText = s.unreachable ? "offline: server not reachable" : "error";
    } else if (s.lastOutcome == "succeeded") {
        row.state = RowState::UpToDate;
        row.stateText = "up to date";
    } else {
        row.stateText = "not synchronised yet";
    }
    return row;
}

}  // namespace quillbox::client
