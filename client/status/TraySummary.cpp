#include "client/status/TraySummary.h"

#include <algorithm>

namespace quillbox::client {

namespace {

constexpr const char* kTitle = "Quillbox - Client: ";

bool Busy(const ProjectStatus& s) {
    return s.state == ProjectState::Scanning || s.state == ProjectState::Waiting ||
           s.state == ProjectState::Transferring;
}

}  // namespace

TraySummary SummariseForTray(const std::vector<std::optional<ProjectStatus>>& statuses,
                             const std::vector<bool>& paused) {
    const auto isPaused = [&](std::size_t i) { return i < paused.size() && paused[i]; };
    // A cycle under way first (a paused project ends the one it had begun), then a failure the
    // user may have to mend, then a server out of reach, then the last success.
    for (const auto& s : statuses) {
        if (s && Busy(*s)) {
            std::string tip = kTitle + std::string("synchronising ") + s->project;
            if (s->state == ProjectState::Transferring && s->bytesTotal > 0) {
                tip += " (" +
                       std::to_string(std::min(s->bytesDone, s->bytesTotal) * 100 / s->bytesTotal) +
                       "%)";
            }
            return {TrayState::Synchronising, tip};
        }
    }
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        const auto& s = statuses[i];
        if (s && !isPaused(i) && s->lastOutcome == "failed" && !s->unreachable) {
            return {TrayState::Failed, kTitle + s->project + " failed at " + s->lastEnd};
        }
    }
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        const auto& s = statuses[i];
        if (s && !isPaused(i) && s->lastOutcome == "failed") {
            return {TrayState::Offline,
                    kTitle + std::string("server not reachable at ") + s->lastEnd};
        }
    }
    if (statuses.empty()) {
        return {TrayState::NothingYet, kTitle + std::string("no project")};
    }
    std::string newest;
    int pausedCount = 0;
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        const auto& s = statuses[i];
        if (isPaused(i)) {
            ++pausedCount;
            continue;
        }
        if (!s || s->lastOutcome != "succeeded") {
            return {TrayState::NothingYet, kTitle + std::string("not synchronised yet")};
        }
        newest = std::max(newest, s->lastEnd);
    }
    if (pausedCount == static_cast<int>(statuses.size())) {
        return {TrayState::Paused, kTitle + std::string("paused")};
    }
    std::string tip = kTitle + std::string("up to date, ") + newest;
    if (pausedCount > 0) {
        tip += " (" + std::to_string(pausedCount) + " paused)";
    }
    return {TrayState::UpToDate, tip};
}

}  // namespace quillbox::client
