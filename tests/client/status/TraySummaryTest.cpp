// The tray's state and tooltip from the projects' status files: a cycle under way wins over a
// failure, a failure over the last success, and a project without any cycle keeps the client
// from showing "up to date".
#include "client/status/TraySummary.h"

#include <gtest/gtest.h>

namespace quillbox::client {
namespace {

ProjectStatus Status(const char* project, ProjectState state, const char* lastOutcome,
                     const char* lastEnd = "2024-05-01 12:00:03") {
    ProjectStatus s;
    s.project = project;
    s.state = state;
    s.lastOutcome = lastOutcome;
    s.lastEnd = lastEnd;
    return s;
}

TEST(TraySummaryTest, StateAndTipByWhatTheProjectsDo) {
    ProjectStatus transfer = Status("Handbook", ProjectState::Transferring, "succeeded");
    transfer.bytesDone = 250;
    transfer.bytesTotal = 1000;
    const ProjectStatus ok =
        Status("Notes", ProjectState::Idle, "succeeded", "2024-05-01 12:05:00");
    const ProjectStatus failed =
        Status("Drafts", ProjectState::Idle, "failed", "2024-05-01 12:04:00");
    const struct {
        const char* name;
        std::vector<std::optional<ProjectStatus>> statuses;
        TraySummary expected;
    } cases[] = {
        {"transfer with its percent",
         {ok, failed, transfer},
         {TrayState::Synchronising, "Quillbox - Client: synchronising Handbook (25%)"}},
        {"scan without a size",
         {Status("Notes", ProjectState::Scanning, "")},
         {TrayState::Synchronising, "Quillbox - Client: synchronising Notes"}},
        {"a failure",
         {ok, failed},
         {TrayState::Failed, "Quillbox - Client: Drafts failed at 2024-05-01 12:04:00"}},
        {"all succeeded, the newest end",
         {Status("Handbook", ProjectState::Idle, "succeeded"), ok},
         {TrayState::UpToDate, "Quillbox - Client: up to date, 2024-05-01 12:05:00"}},
        {"one without a cycle yet",
         {ok, std::nullopt},
         {TrayState::NothingYet, "Quillbox - Client: not synchronised yet"}},
        {"no project", {}, {TrayState::NothingYet, "Quillbox - Client: no project"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SummariseForTray(c.statuses), c.expected);
    }
}

// A server out of reach is told apart from a failure the user may have to mend; a paused
// project neither fails nor holds the others back, and all of them paused is the paused state.
TEST(TraySummaryTest, OfflineAndPaused) {
    const ProjectStatus ok =
        Status("Notes", ProjectState::Idle, "succeeded", "2024-05-01 12:05:00");
    ProjectStatus offline = Status("Drafts", ProjectState::Idle, "failed", "2024-05-01 12:04:00");
    offline.unreachable = true;
    const ProjectStatus failed =
        Status("Handbook", ProjectState::Idle, "failed", "2024-05-01 12:03:00");
    const struct {
        const char* name;
        std::vector<std::optional<ProjectStatus>> statuses;
        std::vector<bool> paused;
        TraySummary expected;
    } cases[] = {
        {"offline",
         {ok, offline},
         {},
         {TrayState::Offline, "Quillbox - Client: server not reachable at 2024-05-01 12:04:00"}},
        {"a refusal before offline",
         {offline, failed},
         {},
         {TrayState::Failed, "Quillbox - Client: Handbook failed at 2024-05-01 12:03:00"}},
        {"a paused failure does not count",
         {ok, failed},
         {false, true},
         {TrayState::UpToDate, "Quillbox - Client: up to date, 2024-05-01 12:05:00 (1 paused)"}},
        {"a paused project without a cycle",
         {ok, std::nullopt},
         {false, true},
         {TrayState::UpToDate, "Quillbox - Client: up to date, 2024-05-01 12:05:00 (1 paused)"}},
        {"all paused",
         {ok, failed},
         {true, true},
         {TrayState::Paused, "Quillbox - Client: paused"}},
        {"a paused project's cycle under way",
         {Status("Notes", ProjectState::Scanning, "")},
         {true},
         {TrayState::Synchronising, "Quillbox - Client: synchronising Notes"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SummariseForTray(c.statuses, c.paused), c.expected);
    }
}

}  // namespace
}  // namespace quillbox::client
