// Carrying out a plan on a real disk against a recording remote: order, the stop at the first
// failure, the lock test in both phases, folder creation, local deletion and its messages, and
// names that must not leave the root.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "client/sync/SyncExecutor.h"
#include "platform/File.h"
#include "support/LockHolder.h"
#include "support/TempDir.h"
#include "tests/client/ClientTestSupport.h"

namespace quillbox::client {
namespace {

class RecordingRemote : public SyncRemote {
  public:
    bool DownloadFile(const std::string& folder, const std::string& file,
                      std::uint64_t time) override {
        return Note("down " + folder + "\\" + file + " " + std::to_string(time));
    }
    bool UploadFile(const std::string& folder, const std::string& file, std::uint64_t time,
                    std::int64_t length) override {
        return Note("up " + folder + "\\" + file + " " + std::to_string(time) + " " +
                    std::to_string(length));
    }
    bool DeleteServerFile(const std::string& folder, const std::string& file) override {
        return Note("del " + folder + "\\" + file);
    }
    bool ConnectionLost() const override { return lost; }
    std::string LastFailure() const override { return "refused for the test"; }

    std::vector<std::string> calls;
    int failAt = -1;  // the call (0-based) that fails for its file
    int loseAt = -1;  // the call (0-based) that loses the connection
    bool lost = false;

  private:
    bool Note(std::string call) {
        calls.push_back(std::move(call));
        const int n = static_cast<int>(calls.size()) - 1;
        lost = lost || n == loseAt;
        return n != failAt && !lost;
    }
};

class SyncExecutorTest : public ::testing::Test {
  protected:
    SyncExecutorTest() : local_(dir_ / "root", "P", log_.Target()) {
        std::filesystem::create_directories(dir_ / "root");
    }
    bool Run(const SyncPlan& plan, LocalChanges* changes = nullptr) {
        SyncExecutor ex(remote_, local_, log_.Target(), shutdown_);
        const bool ok = ex.Run(plan, changes);
        completed_ = ex.Completed();
        return ok;
    }
    static SyncAction A(SyncStep s, std::string_view folder, std::string_view file,
                        std::uint64_t t = 7) {
        return {s, folder, file, t};
    }
    static SyncAction Done(std::string_view folder) {
        return {SyncStep::FolderDone, folder, {}, 0};
    }

    quillbox::test::TempDir dir_;
    support::LogCollector log_;
    LocalSteps local_;
    RecordingRemote remote_;
    std::atomic<bool> shutdown_{false};
    bool completed_ = false;
};

TEST_F(SyncExecutorTest, AStepThatFailsForItsFileIsLoggedAndTheNextFollows) {
    dir_.Write("root/A/up.txt", "12345");
    SyncPlan plan;
    plan.serverFiles = {A(SyncStep::Download, "A", "d"), A(SyncStep::Upload, "A", "up.txt", 9),
                        A(SyncStep::DeleteOnServer, "A", "x"), A(SyncStep::Download, "A", "e"),
                        Done("A")};
    plan.clientFiles = {A(SyncStep::Upload, "A", "up.txt")};
    remote_.failAt = 1;
    EXPECT_FALSE(Run(plan));  // the cycle's result tells the truth
    EXPECT_TRUE(completed_);
    EXPECT_EQ(remote_.calls,
              (std::vector<std::string>{"down A\\d 7", "up A\\up.txt 9 5", "del A\\x",
                                        "down A\\e 7", "up A\\up.txt 7 5"}));
    EXPECT_TRUE(
        log_.Has("file A\\up.txt could not be sent to server (refused for the test), "
                 "the synchronisation goes on with the next file",
                 kLogWarning))
        << log_.Dump();
}

TEST_F(SyncExecutorTest, ALostConnectionEndsEverythingAndKeepsTheDeletionsNotTried) {
    SyncPlan plan;
    plan.serverFiles = {
        A(SyncStep::Download, "A", "d", 3),       A(SyncStep::DownloadNew, "A", "n", 4),
        A(SyncStep::DeleteOnServer, "A", "x", 5), A(SyncStep::Download, "A", "e"),
        A(SyncStep::DeleteOnServer, "A", "y", 6), Done("A")};
    plan.clientFiles = {A(SyncStep::DeleteLocally, "A", "never")};
    remote_.loseAt = 2;
    LocalChanges changes;
    EXPECT_FALSE(Run(plan, &changes));
    EXPECT_FALSE(completed_);
    EXPECT_EQ(remote_.calls, (std::vector<std::string>{"down A\\d 3", "down A\\n 4", "del A\\x"}));
    EXPECT_EQ(changes.Of("A", "d")->time, 3u);
    std::vector<std::string> added;
    for (const LocalChanges::Change& c : changes.Added()) {
        added.push_back(std::string(c.file) + " " + std::to_string(c.time));
    }
    // What was downloaded, and the deletions on the server whose outcome is unknown or that
    // were not tried: the next cycle sees them as local deletions again.
    EXPECT_EQ(added, (std::vector<std::string>{"n 4", "x 5", "y 6"}));
    EXPECT_FALSE(changes.Of("A", "never"));
}

TEST_F(SyncExecutorTest, WarningsGoOnAndTheFolderOfANewFileIsCreatedTwoLevelsDeep) {
    SyncPlan plan;
    plan.serverFiles = {A(SyncStep::NoWriteAccess, "A", "r"), A(SyncStep::DownloadNew, "N\\M", "f"),
                        A(SyncStep::DownloadNew, "RootFolder", "g"), Done("N\\M")};
    plan.clientFiles = {A(SyncStep::FolderBlocked, "H", "h"), A(SyncStep::Upload, "A", "vanished")};
    EXPECT_TRUE(Run(plan));
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "root/N/M"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "root/RootFolder"));
    EXPECT_EQ(remote_.calls, (std::vector<std::string>{"down N\\M\\f 7", "down RootFolder\\g 7",
                                                       "up A\\vanished 7 -1"}));
    EXPECT_TRUE(
        log_.Has("no write access on server for A\\r, file will not be updated", kLogWarning));
    EXPECT_TRUE(log_.Has("file H\\h cannot be sent to server, folder is blocked", kLogWarning));
}

TEST_F(SyncExecutorTest, AFolderThatCannotBeCreatedFailsItsFileOnly) {
    dir_.Write("root/N", "a file where the folder should be");
    SyncPlan plan;
    plan.serverFiles = {A(SyncStep::DownloadNew, "N\\M", "f")};
    plan.clientFiles = {A(SyncStep::Upload, "A", "next")};
    EXPECT_FALSE(Run(plan));
    EXPECT_EQ(remote_.calls, (std::vector<std::string>{"up A\\next 7 -1"}));
    EXPECT_TRUE(log_.Has(
        "unable to set up folder structure " + dir_.path() + "/root\\N\\M" + ", terminating sycn",
        kLogError))
        << log_.Dump();
}

TEST_F(SyncExecutorTest, ALockedFileIsSkippedWithAWarningInBothPhases) {
    const std::string path = dir_.Write("root/A/busy.txt", "x");
    platform::File holder;
    platform::File::Mode mode;
    mode.access = platform::File::Access::Write;
    mode.share = platform::File::Share::Exclusive;
    ASSERT_EQ(holder.Open(path, mode), platform::FileError::None);
    SyncPlan plan;
    plan.serverFiles = {A(SyncStep::Download, "A", "busy.txt"), Done("A")};
    plan.clientFiles = {A(SyncStep::Upload, "A", "busy.txt"), Done("A")};
    EXPECT_TRUE(Run(plan));
    EXPECT_TRUE(remote_.calls.empty());
    EXPECT_EQ(log_.Count("file A\\busy.txt is locked, will be skipped", kLogWarning), 2);
    holder.Close();
    EXPECT_TRUE(Run(plan));
    EXPECT_EQ(remote_.calls.size(), 2u);
}

TEST_F(SyncExecutorTest, OnlyFilesThatAStepReadsReplacesOrRemovesAreLockTested) {
    const std::string path = dir_.Write("root/A/busy.txt", "x");
    quillbox::test::LockHolder holder(path, quillbox::test::LockHolder::Kind::Flock);
    ASSERT_TRUE(holder.Ready());
    SyncPlan plan;
    plan.serverFiles = {A(SyncStep::NoWriteAccess, "A", "busy.txt"),
                        A(SyncStep::DeleteOnServer, "A", "busy.txt"), Done("A")};
    plan.clientFiles = {A(SyncStep::NoWriteAccessNew, "A", "busy.txt"),
                        A(SyncStep::FolderBlocked, "A", "busy.txt")};
    EXPECT_TRUE(Run(plan));
    EXPECT_EQ(log_.CountContaining("is locked"), 0);
    EXPECT_EQ(remote_.calls, (std::vector<std::string>{"del A\\busy.txt"}));
    EXPECT_TRUE(log_.Has(
        "no write access on server for A\\busy.txt, file will not be sent to server", kLogWarning));
}

TEST_F(SyncExecutorTest, ALockHeldByAnotherProcessCountsForEveryStep) {
    // A forked child holds the only descriptor of the lock, so reaping it frees the file.
    const std::string flocked = dir_.Write("root/A/flocked.txt", "x");
    quillbox::test::LockHolder holder(flocked, quillbox::test::LockHolder::Kind::Flock);
    ASSERT_TRUE(holder.Ready());
    ASSERT_TRUE(local_.IsLocked("A", "flocked.txt"));
    dir_.Write("root/A/free.txt", "x");
    SyncPlan plan;
    plan.serverFiles = {A(SyncStep::Download, "A", "flocked.txt"),
                        A(SyncStep::Download, "A", "free.txt"), Done("A")};
    plan.clientFiles = {A(SyncStep::DeleteLocally, "A", "flocked.txt"), Done("A")};
    EXPECT_TRUE(Run(plan));
    EXPECT_EQ(remote_.calls, (std::vector<std::string>{"down A\\free.txt 7"}));
    EXPECT_TRUE(std::filesystem::exists(flocked));
    EXPECT_EQ(log_.Count("file A\\flocked.txt is locked, will be skipped", kLogWarning), 2);
    holder.Release();
    EXPECT_FALSE(local_.IsLocked("A", "flocked.txt"));
    EXPECT_FALSE(local_.IsLocked("A", "missing.txt"));
    EXPECT_TRUE(local_.IsLocked("RootFolder", "A"));  // a folder cannot be opened for writing
}

TEST_F(SyncExecutorTest, ALocalDeletionIsLoggedTwiceAndAlwaysSucceeds) {
    dir_.Write("root/A/old.txt", "x");
    SyncPlan plan;
    plan.clientFiles = {A(SyncStep::DeleteLocally, "A", "old.txt"),
                        A(SyncStep::DeleteLocally, "A", "missing.txt")};
    EXPECT_TRUE(Run(plan));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "root/A/old.txt"));
    const std::string text = "Project P: deleted local file A\\old.txt";
    EXPECT_EQ(log_.Count(text, -1, true), 1);
    EXPECT_EQ(log_.Count(text, kLogWarning), 1);
}

TEST_F(SyncExecutorTest, AShutdownEndsEachPhaseAfterTheCurrentFolderElement) {
    SyncPlan plan;
    plan.serverFiles = {A(SyncStep::Download, "A", "1"), Done("A"),
                        A(SyncStep::Download, "B", "2")};
    plan.clientFiles = {A(SyncStep::Upload, "C", "3"), Done("C"), A(SyncStep::Upload, "D", "4")};
    shutdown_ = true;
    EXPECT_TRUE(Run(plan));
    EXPECT_FALSE(completed_);
    EXPECT_EQ(remote_.calls, (std::vector<std::string>{"down A\\1 7", "up C\\3 7 -1"}));
}

TEST_F(SyncExecutorTest, NamesThatWouldLeaveTheRootChangeNothingOutsideIt) {
    std::filesystem::create_directories(dir_ / "outside");
    dir_.Write("outside/x", "keep");
    std::filesystem::create_directory_symlink(dir_ / "outside", dir_ / "root/Link");
    SyncPlan plan;
    plan.serverFiles = {A(SyncStep::UnsafeName, "..\\evil", "f"),
                        A(SyncStep::UnsafeName, "RootFolder", "..\\x"),
                        A(SyncStep::DownloadNew, "Link", "x"),
                        A(SyncStep::DeleteOnServer, "Link\\In", "x"), Done("Link")};
    plan.clientFiles = {A(SyncStep::DeleteLocally, "Link", "x")};
    EXPECT_TRUE(Run(plan));
    EXPECT_TRUE(remote_.calls.empty());
    EXPECT_EQ(dir_.Read("outside/x"), "keep");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "evil"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "outside/In"));
    EXPECT_EQ(log_.CountContaining("cannot be used as a local path, will be skipped"), 5);
}

}  // namespace
}  // namespace quillbox::client
