// A row of the window's project list from a status and the pause: a cycle under way shows its
// file and percent and the cycle's counts, a paused project says so, a failure shows why (and
// whether the server could not be reached), a success the last cycle's counts.
#include "client/status/ProjectRow.h"

#include <gtest/gtest.h>

namespace quillbox::client {
namespace {

ProjectStatus Idle(const char* outcome) {
    ProjectStatus s;
    s.project = "P";
    s.lastEnd = "2024-05-01 12:04:00";
    s.lastOutcome = outcome;
    s.lastCounts = {1, 2, 3};
    return s;
}

TEST(ProjectRowTest, EachStateBecomesItsRow) {
    ProjectStatus busy = Idle("succeeded");
    busy.state = ProjectState::Transferring;
    busy.file = "Docs\\big.bin";
    busy.bytesDone = 300;
    busy.bytesTotal = 1200;
    busy.counts = {4, 0, 0};
    ProjectStatus failed = Idle("failed");
    failed.lastFailure = "no log-in on the server (wrong password)";
    ProjectStatus offline = failed;
    offline.unreachable = true;
    const struct {
        const char* name;
        std::optional<ProjectStatus> status;
        bool paused;
        RowState state;
        const char* text;
        const char* lastSync;
        const char* error;
        int percent;
        CycleCounts counts;
    } cases[] = {
        {"no status yet",
         std::nullopt,
         false,
         RowState::NotYet,
         "not synchronised yet",
         "never",
         "",
         -1,
         {}},
        {"paused without a status",
         std::nullopt,
         true,
         RowState::Paused,
         "paused",
         "never",
         "",
         -1,
         {}},
        {"transferring",
         busy,
         false,
         RowState::Synchronising,
         "synchronising (transferring)",
         "2024-05-01 12:04:00",
         "",
         25,
         {4, 0, 0}},
        {"a paused project ends its cycle",
         busy,
         true,
         RowState::Synchronising,
         "synchronising (transferring)",
         "2024-05-01 12:04:00",
         "",
         25,
         {4, 0, 0}},
        {"up to date",
         Idle("succeeded"),
         false,
         RowState::UpToDate,
         "up to date",
         "2024-05-01 12:04:00",
         "",
         -1,
         {1, 2, 3}},
        {"paused",
         Idle("succeeded"),
         true,
         RowState::Paused,
         "paused",
         "2024-05-01 12:04:00",
         "",
         -1,
         {1, 2, 3}},
        {"failed",
         failed,
         false,
         RowState::Failed,
         "error",
         "2024-05-01 12:04:00 (failed)",
         "no log-in on the server (wrong password)",
         -1,
         {1, 2, 3}},
        {"offline",
         offline,
         false,
         RowState::Offline,
         "offline: server not reachable",
         "2024-05-01 12:04:00 (failed)",
         "no log-in on the server (wrong password)",
         -1,
         {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProjectRow row = MakeProjectRow("P", c.status, c.paused);
        EXPECT_EQ(row.state, c.state);
        EXPECT_EQ(row.stateText, c.text);
        EXPECT_EQ(row.lastSync, c.lastSync);
        EXPECT_EQ(row.lastError, c.error);
        EXPECT_EQ(row.percent, c.percent);
        EXPECT_EQ(row.counts, c.counts);
        EXPECT_EQ(row.paused, c.paused);
    }
    EXPECT_TRUE(ServerUnreachable(
        "no log-in on the server (Network: unable to connect to server for project P)"));
    EXPECT_FALSE(ServerUnreachable("no log-in on the server (Network: unable to log in)"));
}

}  // namespace
}  // namespace quillbox::client
