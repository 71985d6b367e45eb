// What the tray shows of the client's projects: one state for the icon and one line for its
// tooltip, made from the same status files and pause state --status reads. Pure functions; any
// thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "client/status/ProjectStatus.h"

namespace quillbox::client {

enum class TrayState { UpToDate, Synchronising, Failed, Offline, Paused, NothingYet };

struct TraySummary {
    TrayState state = TrayState::NothingYet;
    std::string tip;
    bool operator==(const TraySummary&) const = default;
};

// statuses: one per configured project, nothing where its file does not exist yet; paused: the
// same length, or empty when none is paused.
TraySummary SummariseForTray(const std::vector<std::optional<ProjectStatus>>& statuses,
                             const std::vector<bool>& paused = {});

}  // namespace quillbox::client
