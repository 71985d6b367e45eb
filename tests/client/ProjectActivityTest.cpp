// A project's activity through a cycle: its status file at each part and step (the steps a few
// times a second at most), the counts and the last cycle, the Info line of each transferred
// file, the progress lines of a large one, and transfers that run side by side.
#include "client/ProjectActivity.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "client/status/StatusFile.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"
#include "tests/client/ClientTestSupport.h"

namespace quillbox::client {
namespace {

class ProjectActivityTest : public ::testing::Test {
  protected:
    ProjectActivityTest() : clock_(test::LocalTimeAt(2024, 5, 1, 12, 0, 0)) {
        project_.projectName = "P";
        project_.rootPath = dir_ / "root";
        dir_.Write("root/up.txt", "12345");
        dir_.Write("root/Docs/down.txt", "abc");
    }
    std::unique_ptr<ProjectActivity> Make() {
        return std::make_unique<ProjectActivity>(
            project_, 0, Path(), log_.Target(), clock_,
            [this](ProgressNotice n) { notices_.push_back(std::move(n)); });
    }
    std::string Path() const { return dir_ / "Status_P.txt"; }
    ProjectStatus Saved() const { return StatusFile::Read(Path()).value_or(ProjectStatus{}); }
    static SyncAction Step(SyncStep step, std::string_view folder, std::string_view file) {
        return SyncAction{step, folder, file, 0};
    }
    // Time enough for the next write of the status file.
    void Later() {
        monotonicMs_ += StatusFile::kMinIntervalMs;
        clock_.SetMonotonicMs(monotonicMs_);
    }

    test::TempDir dir_;
    test::FakeClock clock_;
    ClientProject project_;
    support::LogCollector log_;
    std::vector<ProgressNotice> notices_;
    std::int64_t monotonicMs_ = 0;
};

TEST_F(ProjectActivityTest, ACycleGoesIntoTheStatusFileAndItsLastCycleSurvivesARestart) {
    auto a = Make();
    a->Started();
    EXPECT_EQ(Saved().state, ProjectState::Idle);
    EXPECT_GT(Saved().pid, 0);
    EXPECT_EQ(Saved().lastOutcome, "");

    a->CycleStarted();
    EXPECT_EQ(Saved().state, ProjectState::Scanning);
    EXPECT_EQ(Saved().cycleStart, "2024-05-01 12:00:00");
    a->PartStarted(CyclePart::Waiting);
    EXPECT_EQ(Saved().state, ProjectState::Waiting);
    a->PartStarted(CyclePart::Transferring);
    EXPECT_EQ(Saved().state, ProjectState::Transferring);

    const SyncAction up = Step(SyncStep::Upload, "RootFolder", "up.txt");
    Later();
    a->StepStarted(up);
    EXPECT_EQ(Saved().file, "RootFolder\\up.txt");
    EXPECT_EQ(Saved().bytesTotal, 5u);  // the local file's length
    Later();
    a->StepEnded(up, true);
    EXPECT_EQ(Saved().file, "");
    const SyncAction down = Step(SyncStep::DownloadNew, "Docs", "down.txt");
    Later();
    a->StepStarted(down);
    EXPECT_EQ(Saved().file, "Docs\\down.txt");
    EXPECT_EQ(Saved().bytesTotal, 0u);  // not known before the server says
    a->StepEnded(down, true);
    const SyncAction failed = Step(SyncStep::Download, "Docs", "gone.txt");
    a->StepStarted(failed);
    a->StepEnded(failed, false);
    a->StepStarted(Step(SyncStep::DeleteLocally, "Docs", "x"));
    a->StepEnded(Step(SyncStep::DeleteLocally, "Docs", "x"), true);
    a->StepStarted(Step(SyncStep::DeleteOnServer, "Docs", "y"));
    a->StepEnded(Step(SyncStep::DeleteOnServer, "Docs", "y"), true);
    a->StepStarted(Step(SyncStep::DeleteOnServer, "Docs", "z"));
    a->StepEnded(Step(SyncStep::DeleteOnServer, "Docs", "z"), false);
    EXPECT_EQ(a->Status().counts, (CycleCounts{1, 1, 2}));

    clock_.Set(test::LocalTimeAt(2024, 5, 1, 12, 0, 9));
    a->CycleEnded(false);
    ProjectStatus s = Saved();
    EXPECT_EQ(s.state, ProjectState::Idle);
    EXPECT_EQ(s.lastStart, "2024-05-01 12:00:00");
    EXPECT_EQ(s.lastEnd, "2024-05-01 12:00:09");
    EXPECT_EQ(s.lastOutcome, "failed");
    EXPECT_EQ(s.lastCounts, (CycleCounts{1, 1, 2}));
    EXPECT_EQ(s.counts, CycleCounts{});
    EXPECT_EQ(s.cycleStart, "");

    EXPECT_EQ(log_.Count("project 'P': sent file RootFolder\\up.txt (5 bytes)", kLogInfo), 1);
    EXPECT_EQ(log_.Count("project 'P': received file Docs\\down.txt (3 bytes)", kLogInfo), 1);
    EXPECT_EQ(log_.CountContaining("gone.txt"), 0);  // the session reports its failure
    EXPECT_TRUE(notices_.empty());                   // small files have no progress lines

    a->Stopped();
    EXPECT_EQ(Saved().state, ProjectState::Stopped);
    a = Make();
    a->Started();
    s = Saved();
    EXPECT_EQ(s.state, ProjectState::Idle);
    EXPECT_EQ(s.lastOutcome, "failed");
    EXPECT_EQ(s.lastEnd, "2024-05-01 12:00:09");
}

TEST_F(ProjectActivityTest, ALargeTransferReportsItsProgress) {
    auto a = Make();
    a->Started();
    a->CycleStarted();
    a->PartStarted(CyclePart::Transferring);
    const SyncAction down = Step(SyncStep::Download, "Docs", "down.txt");
    a->StepStarted(down);
    const std::uint64_t total = 100ull << 20;
    // Every 100 ms for 6 s, at 10 MiB/s.
    for (std::int64_t ms = 100; ms <= 6000; ms += 100) {
        clock_.SetMonotonicMs(ms);
        a->TransferProgress("Docs", "down.txt",
                            static_cast<std::uint64_t>(ms) * (10ull << 20) / 1000, total);
        // The file is written a few times per second, not at every block.
        if (ms == 200) {
            EXPECT_EQ(Saved().bytesDone, 0u);
        }
        if (ms == 300) {
            EXPECT_EQ(Saved().bytesDone, 3ull << 20);
        }
    }
    EXPECT_EQ(Saved().bytesTotal, total);
    EXPECT_EQ(Saved().file, "Docs\\down.txt");
    ASSERT_EQ(notices_.size(), 12u);  // twice a second
    EXPECT_EQ(notices_[0].text,
              "project 'P': receiving Docs\\down.txt, 5% of 100.0 MiB, 10.0 MiB/s, 10 s left");
    int logLines = 0;
    for (const ProgressNotice& n : notices_) {
        logLines += n.logLine ? 1 : 0;
    }
    EXPECT_EQ(logLines, 1);  // every five seconds
    EXPECT_TRUE(notices_[9].logLine);
    a->StepEnded(down, true);
    ASSERT_EQ(notices_.size(), 13u);
    EXPECT_EQ(notices_.back().text, "");  // the updating line ends
    EXPECT_EQ(a->Status().bytesDone, 0u);
    a->CycleEnded(true);
    EXPECT_EQ(Saved().bytesDone, 0u);
    // Progress that arrives outside a transfer step is ignored.
    a->TransferProgress("Docs", "down.txt", 5, total);
    EXPECT_EQ(notices_.size(), 13u);
}

TEST_F(ProjectActivityTest, StepsReachTheFileAFewTimesASecondAndEveryPartAndCycleEndAtOnce) {
    auto a = Make();
    a->Started();
    a->CycleStarted();
    a->PartStarted(CyclePart::Transferring);
    EXPECT_EQ(Saved().state, ProjectState::Transferring);
    const SyncAction down = Step(SyncStep::DownloadNew, "Docs", "down.txt");
    for (int i = 0; i < 100; ++i) {
        a->StepStarted(down);
        a->StepEnded(down, true);
    }
    // In memory at once; the file still as the part's start wrote it.
    EXPECT_EQ(a->Status().counts.received, 100);
    EXPECT_EQ(Saved().counts.received, 0);
    Later();
    a->StepStarted(down);
    EXPECT_EQ(Saved().counts.received, 100);
    EXPECT_EQ(Saved().file, "Docs\\down.txt");
    a->StepEnded(down, true);
    EXPECT_EQ(Saved().file, "Docs\\down.txt");  // until the next write
    a->CycleEnded(true);
    EXPECT_EQ(Saved().lastCounts.received, 101);
    EXPECT_EQ(Saved().file, "");
    EXPECT_EQ(Saved().state, ProjectState::Idle);
    EXPECT_EQ(log_.Count("project 'P': received file Docs\\down.txt (3 bytes)", kLogInfo), 101);
}

TEST_F(ProjectActivityTest, TransfersSideBySideShowTheOneThatStartedFirst) {
    dir_.Write("root/Docs/other.txt", "12345678");
    auto a = Make();
    a->Started();
    a->CycleStarted();
    a->PartStarted(CyclePart::Transferring);
    const SyncAction large = Step(SyncStep::Download, "Docs", "down.txt");
    const SyncAction small = Step(SyncStep::Upload, "Docs", "other.txt");
    const std::uint64_t total = 100ull << 20;
    a->StepStarted(large);
    a->StepStarted(small);
    a->TransferProgress("Docs", "down.txt", 1ull << 20, total);
    a->TransferProgress("Docs", "other.txt", 4, 8);
    ProjectStatus s = a->Status();
    EXPECT_EQ(s.file, "Docs\\down.txt");
    EXPECT_EQ(s.bytesDone, 1ull << 20);
    EXPECT_EQ(s.bytesTotal, total);
    // The other one ends while the large one goes on; each is told as itself.
    a->StepEnded(small, true);
    EXPECT_EQ(a->Status().file, "Docs\\down.txt");
    EXPECT_EQ(log_.Count("project 'P': sent file Docs\\other.txt (8 bytes)", kLogInfo), 1);
    const SyncAction next = Step(SyncStep::Upload, "RootFolder", "up.txt");
    a->StepStarted(next);
    a->StepEnded(large, false);
    s = a->Status();
    EXPECT_EQ(s.file, "RootFolder\\up.txt");
    EXPECT_EQ(s.bytesTotal, 5u);
    a->StepEnded(next, true);
    EXPECT_EQ(a->Status().file, "");
    EXPECT_EQ(a->Status().counts, (CycleCounts{2, 0, 0}));
}

}  // namespace
}  // namespace quillbox::client
