// The preview's text of a plan: a line for every kind of step, the executor's skips (a locked
// file, a folder that leaves the root) found without changing anything, and the counts.
#include <gtest/gtest.h>

#include <filesystem>

#include "client/sync/PlanPreview.h"
#include "support/LockHolder.h"
#include "support/TempDir.h"
#include "tests/client/ClientTestSupport.h"

namespace quillbox::client {
namespace {

class PlanPreviewTest : public ::testing::Test {
  protected:
    PlanPreviewTest() : local_(dir_ / "root", "P", log_.Target()) {
        std::filesystem::create_directories(dir_ / "root");
    }
    static SyncAction A(SyncStep s, std::string_view folder, std::string_view file) {
        return {s, folder, file, 7};
    }

    quillbox::test::TempDir dir_;
    support::LogCollector log_;
    LocalSteps local_;
};

TEST_F(PlanPreviewTest, EveryStepBecomesOneLineAndTheCountsFollow) {
    SyncPlan plan;
    plan.serverFiles = {A(SyncStep::Download, "RootFolder", "a.txt"),
                        A(SyncStep::DownloadNew, "Docs\\Sub", "b.txt"),
                        A(SyncStep::RestoreChanged, "Docs", "c.txt"),
                        A(SyncStep::RestoreReadOnly, "Docs", "d.txt"),
                        A(SyncStep::Upload, "Docs", "e.txt"),
                        A(SyncStep::NoWriteAccess, "Docs", "f.txt"),
                        A(SyncStep::DeleteOnServer, "Docs", "g.txt"),
                        A(SyncStep::UnsafeName, "RootFolder", ".."),
                        {SyncStep::FolderDone, "Docs", {}, 0}};
    plan.clientFiles = {A(SyncStep::DeleteLocally, "RootFolder", "h.txt"),
                        A(SyncStep::ResendChanged, "RootFolder", "i.txt"),
                        A(SyncStep::FolderBlocked, "Hidden", "j.txt"),
                        A(SyncStep::NoWriteAccessNew, "ReadOnly", "k.txt"),
                        A(SyncStep::Upload, "RootFolder", "l.txt")};
    PlanPreview preview(local_);
    EXPECT_EQ(preview.Text("Alpha", plan),
              "Project 'Alpha': the plan of the next cycle (nothing is changed)\n"
              "  download RootFolder\\a.txt\n"
              "  download Docs\\Sub\\b.txt (new on server)\n"
              "  download Docs\\c.txt (deleted here, but changed on server)\n"
              "  download Docs\\d.txt (deleted here, but no write access on server)\n"
              "  upload Docs\\e.txt\n"
              "  skip Docs\\f.txt: no write access on server, the local copy stays newer\n"
              "  delete on server Docs\\g.txt\n"
              "  skip RootFolder\\..: cannot be used as a local path\n"
              "  delete here RootFolder\\h.txt\n"
              "  upload RootFolder\\i.txt (deleted on server, but changed here)\n"
              "  skip Hidden\\j.txt: folder is blocked on server\n"
              "  skip ReadOnly\\k.txt: no write access on server, the new file is not sent\n"
              "  upload RootFolder\\l.txt\n"
              "Project 'Alpha': 4 to download, 3 to upload, 1 to delete here, 1 to delete on "
              "server, 4 skipped\n");
    // The preview changed nothing: no folder was made for the new download.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "root/Docs"));
}

// A side that changed alone wins with an older time; a file changed on both sides is a conflict.
TEST_F(PlanPreviewTest, AnOlderWinnerAndAConflictSaySo) {
    SyncPlan plan;
    auto marked = [](SyncStep s, const char* file, bool conflict, bool older) {
        SyncAction a{s, "Docs", file, 7, conflict};
        a.older = older;
        return a;
    };
    plan.serverFiles = {marked(SyncStep::Download, "a.txt", false, true),
                        marked(SyncStep::Upload, "b.txt", false, true),
                        marked(SyncStep::NoWriteAccess, "c.txt", false, true),
                        marked(SyncStep::Download, "d.txt", true, false),
                        marked(SyncStep::Upload, "e.txt", true, false)};
    PlanPreview preview(local_);
    const std::string text = preview.Text("P", plan);
    for (const char* line :
         {"  download Docs\\a.txt (changed on server only, its older time wins)\n",
          "  upload Docs\\b.txt (changed here only, its older time wins)\n",
          "  skip Docs\\c.txt: no write access on server, the local change is not sent\n",
          "  download Docs\\d.txt (conflict: changed here and on server, the server's newer copy "
          "wins, the local one is kept as a version)\n",
          "  upload Docs\\e.txt (conflict: changed here and on server, the newer local copy wins, "
          "the server's is kept as a version)\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    }
}

TEST_F(PlanPreviewTest, SkipsWhatTheExecutorWouldSkipAndSaysWhy) {
    dir_.Write("root/busy.txt", "in use");
    quillbox::test::LockHolder holder(dir_ / "root/busy.txt",
                                      quillbox::test::LockHolder::Kind::Flock);
    ASSERT_TRUE(holder.Ready());
    std::filesystem::create_directories(dir_ / "elsewhere");
    std::filesystem::create_directory_symlink(dir_ / "elsewhere", dir_ / "root/Link");
    SyncPlan plan;
    plan.serverFiles = {A(SyncStep::Download, "RootFolder", "busy.txt"),
                        A(SyncStep::DeleteOnServer, "RootFolder", "busy.txt"),  // not opened
                        A(SyncStep::Download, "Link", "x.txt")};
    plan.clientFiles = {A(SyncStep::DeleteLocally, "RootFolder", "busy.txt")};
    PlanPreview preview(local_);
    const std::string text = preview.Text("P", plan);
    EXPECT_NE(text.find("  skip RootFolder\\busy.txt: locked by another program\n"
                        "  delete on server RootFolder\\busy.txt\n"
                        "  skip Link\\x.txt: cannot be used as a local path\n"
                        "  skip RootFolder\\busy.txt: locked by another program\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(dir_.Read("root/busy.txt"), "in use");
}

TEST_F(PlanPreviewTest, APlanWithoutStepsSaysSo) {
    SyncPlan plan;
    plan.serverFiles = {{SyncStep::FolderDone, "RootFolder", {}, 0}};
    PlanPreview preview(local_);
    EXPECT_EQ(preview.Text("P", plan),
              "Project 'P': the plan of the next cycle (nothing is changed)\n"
              "  nothing to do\n"
              "Project 'P': 0 to download, 0 to upload, 0 to delete here, 0 to delete on "
              "server, 0 skipped\n");
}

}  // namespace
}  // namespace quillbox::client
