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

TraySummary SummariseForTray(const std::vector<std::optional<ProjectStatus>>& statuses) {
    // A cycle under way first, then a failure, then the last success.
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
    for (const auto& s : statuses) {
        if (s && s->lastOutcome == "failed") {
            return {TrayState::Failed, kTitle + s->project + " failed at " + s->lastEnd};
        }
    }
    std::string newest;
    for (const auto& s : statuses) {
        if (!s || s->lastOutcome != "succeeded") {
            return {TrayState::NothingYet, kTitle + std::string("not synchronised yet")};
        }
        newest = std::max(newest, s->lastEnd);
    }
    if (statuses.empty()) {
        return {TrayState::NothingYet, kTitle + std::string("no project")};
    }
    return {TrayState::UpToDate, kTitle + std::string("up to date, ") + newest};
}

}  // namespace quillbox::client
