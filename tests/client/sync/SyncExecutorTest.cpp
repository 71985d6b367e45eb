// Carrying out a plan on a real disk against a recording remote: order, the stop at the first
// failure, the lock test in both phases, folder creation, local deletion and its messages, and
// names that must not leave the root; then a plan spread over several lanes: all steps done with
// the phases in order, a failed file, a lost lane, a shutdown, and lanes that cannot log in.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>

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
    bool DownloadFileAs(const std::string& folder, const std::string& file, std::uint64_t time,
                        const std::string& localName) override {
        return Note("downas " + folder + "\\" + file + " " + std::to_string(time) + " " +
                    localName);
    }
    bool ConnectionLost() const override { return lost; }
    std::string LastFailure() const override { return "refused for the test"; }
    void ExpectSteps(std::span<const protocol::StepAhead> steps) override {
        using Kind = protocol::StepAhead::Kind;
        std::string line;
        for (const auto& s : steps) {
            line += std::string(s.kind == Kind::Download ? "down"
                                : s.kind == Kind::Upload ? "up"
                                                         : "del") +
                    " " + s.folder + "\\" + s.file + ";";
        }
        announced.push_back(line);
    }

    std::vector<std::string> calls;
    std::vector<std::string> announced;  // one line per ExpectSteps
    int failAt = -1;                     // the call (0-based) that fails for its file
    int loseAt = -1;                     // the call (0-based) that loses the connection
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

TEST_F(SyncExecutorTest, EachPhaseAnnouncesItsStepsOnTheServerThatWillBeAskedFor) {
    std::filesystem::create_directories(dir_ / "outside");
    std::filesystem::create_directory_symlink(dir_ / "outside", dir_ / "root/L");
    SyncPlan plan;
    plan.serverFiles = {A(SyncStep::Download, "A", "d"),
                        A(SyncStep::UnsafeName, "A", ".."),
                        A(SyncStep::DeleteLocally, "A", "l"),
                        A(SyncStep::DeleteOnServer, "L", "x"),
                        A(SyncStep::RestoreChanged, "A", "r"),
                        A(SyncStep::DeleteOnServer, "A", "y"),
                        Done("A")};
    plan.clientFiles = {A(SyncStep::Upload, "A", "up.txt"),
                        A(SyncStep::NoWriteAccessNew, "A", "n")};
    Run(plan);
    // No deletion through the link that leaves the root: it would not be asked for, and a
    // deletion sent ahead cannot be taken back. After each phase, nothing is announced any more.
    EXPECT_EQ(remote_.announced,
              (std::vector<std::string>{"down A\\d;down A\\r;del A\\y;", "", "up A\\up.txt;", ""}));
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
    // A file where the folder should be, whose name leaves no room for a conflict name beside
    // (its extension, which a conflict name keeps whole, takes the room).
    const std::string name = "n." + std::string(248, 'x');
    dir_.Write("root/" + name, "a file where the folder should be");
    SyncPlan plan;
    const std::string folder = name + "\\M";
    plan.serverFiles = {A(SyncStep::DownloadNew, folder, "f")};
    plan.clientFiles = {A(SyncStep::Upload, "A", "next")};
    EXPECT_FALSE(Run(plan));
    EXPECT_EQ(remote_.calls, (std::vector<std::string>{"up A\\next 7 -1"}));
    EXPECT_TRUE(log_.Has("unable to set up folder structure " + dir_.path() + "/root\\" + folder +
                             ", terminating sycn",
                         kLogError))
        << log_.Dump();
}

// What stands where a download puts its file: a link is never followed or replaced (said once),
// an empty folder gives way, a folder emptied by phase 2 gives way after it, a folder that keeps
// files is a conflict (the server's file comes under a conflict name and leaves the server), and
// a local file where the server has a folder is moved aside under a conflict name.
TEST_F(SyncExecutorTest, WhatStandsWhereAFileBelongsGivesWayOrIsKeptAsAConflict) {
    std::filesystem::create_directories(dir_ / "elsewhere");
    dir_.Write("elsewhere/t", "target");
    std::filesystem::create_symlink(dir_ / "elsewhere/t", dir_ / "root/link");
    std::filesystem::create_directories(dir_ / "root/empty");
    dir_.Write("root/emptied/x", "deleted on the server");
    dir_.Write("root/kept/y", "new here");
    dir_.Write("root/readonly/z", "new here");
    dir_.Write("root/D", "a file where the server has a folder");
    SyncPlan plan;
    SyncAction kept = A(SyncStep::DownloadNew, "RootFolder", "kept");
    kept.write = true;
    plan.serverFiles = {A(SyncStep::Download, "RootFolder", "link"),
                        A(SyncStep::DownloadNew, "RootFolder", "link"),
                        A(SyncStep::DownloadNew, "RootFolder", "empty"),
                        A(SyncStep::DownloadNew, "RootFolder", "emptied"),
                        kept,
                        A(SyncStep::DownloadNew, "RootFolder", "readonly"),
                        A(SyncStep::DownloadNew, "D", "in.txt")};
    plan.clientFiles = {A(SyncStep::DeleteLocally, "emptied", "x"),
                        A(SyncStep::Upload, "kept", "y"), A(SyncStep::Upload, "RootFolder", "D")};
    EXPECT_TRUE(Run(plan)) << log_.Dump();
    const std::string asideOf = "RootFolder\\D (conflict ";
    ASSERT_EQ(remote_.calls.size(), 5u) << log_.Dump();
    EXPECT_EQ(remote_.calls[0], "down RootFolder\\empty 7");
    EXPECT_EQ(remote_.calls[1], "down D\\in.txt 7");
    // After phase 2 (whose upload into the kept folder waits for the next cycle).
    EXPECT_EQ(remote_.calls[2], "down RootFolder\\emptied 7");
    EXPECT_TRUE(remote_.calls[3].starts_with("downas RootFolder\\kept 7 kept (conflict "))
        << remote_.calls[3];
    EXPECT_EQ(remote_.calls[4], "del RootFolder\\kept");
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "root/link"));
    EXPECT_EQ(dir_.Read("elsewhere/t"), "target");
    EXPECT_EQ(log_.CountContaining("RootFolder\\link is a symbolic link here; links are neither "
                                   "followed nor replaced"),
              1);
    EXPECT_EQ(dir_.Read("root/kept/y"), "new here");
    // Conflicts go to the user-activity log and the log window.
    EXPECT_EQ(log_.CountContaining("conflict: file RootFolder\\kept on the server and a local "
                                   "folder of that name that holds files"),
              2);
    EXPECT_EQ(log_.CountContaining("RootFolder\\readonly is not downloaded: a local folder of "
                                   "that name holds files"),
              1);
    EXPECT_EQ(log_.CountContaining("conflict: the server has a folder D where a local file of "
                                   "that name was; the file is kept as " +
                                   asideOf),
              2);
    bool asideFound = false;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "root")) {
        const std::string n = e.path().filename().string();
        asideFound =
            asideFound || (n.starts_with("D (conflict ") &&
                           dir_.Read("root/" + n) == "a file where the server has a folder");
    }
    EXPECT_TRUE(asideFound);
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

// What cannot be removed stays and is said to stay: reported as deleted, the next cycle would
// send it to the server as a new file. (A folder that took the file's name cannot be removed as
// a file; in a cycle the lock test skips it before.)
TEST_F(SyncExecutorTest, ALocalDeletionThatFailsFailsItsStepAndSaysWhy) {
    dir_.Write("root/A/old.txt/inside.txt", "x");
    EXPECT_FALSE(local_.DeleteLocally("A", "old.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "root/A/old.txt/inside.txt"));
    EXPECT_EQ(log_.CountContaining("deleted local file"), 0);
    EXPECT_EQ(log_.CountContaining("Project P: local file A\\old.txt could not be deleted: "), 1)
        << log_.Dump();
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

// What the lanes of a run did (lane 0: the main remote); their steps may wait until a number
// of lanes have one under way, which shows them carried side by side. Any thread.
struct LaneBook {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<std::string>> calls;  // lane by lane
    std::vector<std::string> order;               // every call as it began
    std::vector<bool> loggedOut;
    std::set<std::size_t> busy;  // lanes that began a step
    std::size_t sideBySide = 0;  // a lane's first step waits until this many lanes began one
    std::string failFile;
    std::string loseFile;
    bool lossSeen = false;  // the executor has ended the step of loseFile
    std::function<void(const std::string& file)> during;  // called in every step
};

class FakeLane : public LaneRemote {
  public:
    explicit FakeLane(LaneBook& book, bool logsIn = true) : book_(book), logsIn_(logsIn) {
        std::lock_guard<std::mutex> lock(book_.mutex);
        id_ = book_.calls.size();
        book_.calls.emplace_back();
        book_.loggedOut.push_back(false);
    }
    bool LogIn() override { return logsIn_; }
    void LogOut() override {
        std::lock_guard<std::mutex> lock(book_.mutex);
        book_.loggedOut[id_] = true;
    }
    bool DownloadFile(const std::string& folder, const std::string& file, std::uint64_t) override {
        return Note("down " + folder + "\\" + file, file);
    }
    bool UploadFile(const std::string& folder, const std::string& file, std::uint64_t,
                    std::int64_t) override {
        return Note("up " + folder + "\\" + file, file);
    }
    bool DeleteServerFile(const std::string& folder, const std::string& file) override {
        return Note("del " + folder + "\\" + file, file);
    }
    bool ConnectionLost() const override { return lost_; }
    std::string LastFailure() const override {
        return logsIn_ ? "refused for the test" : "no log-in for the test";
    }

  private:
    bool Note(const std::string& call, const std::string& file) {
        {
            std::unique_lock<std::mutex> lock(book_.mutex);
            book_.calls[id_].push_back(call);
            book_.order.push_back(call);
            if (book_.sideBySide > 0 && book_.busy.insert(id_).second) {
                book_.changed.notify_all();
                book_.changed.wait_for(lock, std::chrono::seconds(20),
                                       [&] { return book_.busy.size() >= book_.sideBySide; });
            }
        }
        if (book_.during) {
            book_.during(file);
        }
        lost_ = lost_ || file == book_.loseFile;
        return file != book_.failFile && !lost_;
    }

    LaneBook& book_;
    bool logsIn_;
    std::size_t id_ = 0;
    bool lost_ = false;
};

class SyncLanesTest : public SyncExecutorTest {
  protected:
    // connections lanes, the further ones logging in as logsIn says (all when empty).
    bool RunOver(int connections, const SyncPlan& plan, LocalChanges* changes = nullptr,
                 std::vector<bool> logsIn = {}, StepObserver* observer = nullptr) {
        FakeLane main(book_);
        int opened = 0;
        SyncLanes lanes{connections, [&]() -> std::unique_ptr<LaneRemote> {
                            const std::size_t n = static_cast<std::size_t>(opened++);
                            return std::make_unique<FakeLane>(book_,
                                                              n >= logsIn.size() || logsIn[n]);
                        }};
        SyncExecutor ex(main, local_, log_.Target(), shutdown_, observer, std::move(lanes));
        const bool ok = ex.Run(plan, changes);
        completed_ = ex.Completed();
        opened_ = opened;
        return ok;
    }
    // count downloads of new files in each of the folders, each folder element ended.
    void Downloads(std::vector<SyncAction>& phase, const std::vector<std::string_view>& folders,
                   int count, SyncStep step = SyncStep::DownloadNew) {
        for (std::string_view folder : folders) {
            for (int i = 0; i < count; ++i) {
                names_.push_back("f" + std::to_string(names_.size()));
                phase.push_back(A(step, folder, names_.back(), names_.size()));
            }
            phase.push_back(Done(folder));
        }
    }
    std::multiset<std::string> AllCalls() {
        std::lock_guard<std::mutex> lock(book_.mutex);
        return {book_.order.begin(), book_.order.end()};
    }
    static std::vector<std::string> AddedFiles(const LocalChanges& changes) {
        std::vector<std::string> out;
        for (const LocalChanges::Change& c : changes.Added()) {
            out.emplace_back(c.file);
        }
        return out;
    }

    std::deque<std::string> names_;  // the plans' views point here
    LaneBook book_;
    int opened_ = 0;
};

TEST_F(SyncLanesTest, AManyFilePlanIsSpreadOverTheLanesWithThePhasesInOrder) {
    SyncPlan plan;
    // Four lanes creating the same new folders at once.
    Downloads(plan.serverFiles, {"N\\M\\O", "N\\M"}, 12);
    for (int i = 0; i < 6; ++i) {
        names_.push_back("u" + std::to_string(i));
        dir_.Write("root/U/" + names_.back(), "x");
        plan.clientFiles.push_back(A(SyncStep::Upload, "U", names_.back()));
    }
    book_.sideBySide = 4;
    LocalChanges changes;
    EXPECT_TRUE(RunOver(4, plan, &changes)) << log_.Dump();
    EXPECT_TRUE(completed_);
    EXPECT_EQ(opened_, 3);
    EXPECT_EQ(log_.CountContaining("folder structure"), 0) << log_.Dump();
    std::multiset<std::string> expected;
    for (const auto* phase : {&plan.serverFiles, &plan.clientFiles}) {
        for (const SyncAction& a : *phase) {
            if (a.step != SyncStep::FolderDone) {
                expected.insert((a.step == SyncStep::Upload ? "up " : "down ") +
                                std::string(a.folder) + "\\" + std::string(a.file));
            }
        }
    }
    EXPECT_EQ(AllCalls(), expected);
    std::lock_guard<std::mutex> lock(book_.mutex);
    // Phase 2 began once phase 1 was done.
    const auto firstUp = std::find_if(book_.order.begin(), book_.order.end(),
                                      [](const std::string& c) { return c.rfind("up ", 0) == 0; });
    EXPECT_EQ(std::count_if(firstUp, book_.order.end(),
                            [](const std::string& c) { return c.rfind("down ", 0) == 0; }),
              0);
    for (std::size_t lane = 0; lane < book_.calls.size(); ++lane) {
        EXPECT_FALSE(book_.calls[lane].empty()) << "lane " << lane;
        EXPECT_EQ(book_.loggedOut[lane], lane > 0) << "lane " << lane;  // the main one is not its
    }
    // The local result learns the new files in the plan's order, whoever carried them.
    std::vector<std::string> downloaded(names_.begin(), names_.begin() + 24);
    EXPECT_EQ(AddedFiles(changes), downloaded);
}

TEST_F(SyncLanesTest, AFewStepsStayOnTheMainConnection) {
    SyncPlan plan;
    Downloads(plan.serverFiles, {"A"}, 8, SyncStep::Download);
    EXPECT_TRUE(RunOver(4, plan));
    EXPECT_EQ(opened_, 0);
    EXPECT_EQ(book_.calls.size(), 1u);
}

TEST_F(SyncLanesTest, AFailedFileOnOneLaneLeavesTheOthersGoing) {
    SyncPlan plan;
    Downloads(plan.serverFiles, {"A", "B"}, 10, SyncStep::Download);
    book_.failFile = "f3";
    book_.sideBySide = 3;
    EXPECT_FALSE(RunOver(3, plan));
    EXPECT_TRUE(completed_);
    EXPECT_EQ(AllCalls().size(), 20u);
    EXPECT_EQ(log_.Count("file A\\f3 could not be downloaded (refused for the test), the "
                         "synchronisation goes on with the next file",
                         kLogWarning),
              1);
}

TEST_F(SyncLanesTest, ALostLaneEndsTheCycleAndTheDeletionsNotCarriedOutStay) {
    SyncPlan plan;
    for (int i = 0; i < 200; ++i) {
        names_.push_back("f" + std::to_string(i));
        const SyncStep step = i % 2 == 0 ? SyncStep::DeleteOnServer : SyncStep::Download;
        plan.serverFiles.push_back(A(step, "A", names_.back(), 100 + i));
    }
    plan.serverFiles.push_back(Done("A"));
    plan.clientFiles = {A(SyncStep::Upload, "A", "later")};
    book_.sideBySide = 4;
    book_.loseFile = "f4";  // a deletion: whether the server did it is not known
    // The steps after it wait until the executor has ended its step, so that no lane can run
    // ahead of the loss however the threads are scheduled.
    struct LossSeen : StepObserver {
        explicit LossSeen(LaneBook& b) : book(b) {}
        void StepStarted(const SyncAction&) override {}
        void StepEnded(const SyncAction& a, bool) override {
            if (a.file == book.loseFile) {
                std::lock_guard<std::mutex> lock(book.mutex);
                book.lossSeen = true;
                book.changed.notify_all();
            }
        }
        LaneBook& book;
    } seen(book_);
    book_.during = [&](const std::string& file) {
        std::unique_lock<std::mutex> lock(book_.mutex);
        if (file != "later" && std::stoi(file.substr(1)) > 4) {
            book_.changed.wait_for(lock, std::chrono::seconds(20), [&] { return book_.lossSeen; });
        }
    };
    LocalChanges changes;
    EXPECT_FALSE(RunOver(4, plan, &changes, {}, &seen));
    EXPECT_FALSE(completed_);
    const std::multiset<std::string> calls = AllCalls();
    EXPECT_LT(calls.size(), 100u);  // the lanes stopped taking steps
    EXPECT_EQ(calls.count("up A\\later"), 0u);
    // Every deletion on the server that was not carried out stays for the next cycle.
    std::vector<std::string> kept;
    for (int i = 0; i < 200; i += 2) {
        const std::string name = "f" + std::to_string(i);
        if (name == "f4" || calls.count("del A\\" + name) == 0) {
            kept.push_back(name);
        }
    }
    EXPECT_EQ(AddedFiles(changes), kept);
}

TEST_F(SyncLanesTest, AShutdownEndsThePhaseWhereTheFolderElementEnds) {
    SyncPlan plan;
    Downloads(plan.serverFiles, {"A"}, 12, SyncStep::Download);
    for (int i = 0; i < 4; ++i) {
        names_.push_back("g" + std::to_string(i));
        plan.serverFiles.push_back(A(SyncStep::DeleteOnServer, "B", names_.back()));
    }
    plan.serverFiles.push_back(Done("B"));
    book_.sideBySide = 4;
    book_.during = [this](const std::string& file) {
        if (file == "f2") {
            shutdown_ = true;
        }
        // No lane may get through folder A and on to its end before the shutdown is asked.
        for (int i = 0; i < 10000 && !shutdown_.load(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    LocalChanges changes;
    EXPECT_TRUE(RunOver(4, plan, &changes));
    EXPECT_FALSE(completed_);
    const std::multiset<std::string> calls = AllCalls();
    EXPECT_EQ(calls.size(), 12u);  // folder A whole, nothing of B
    EXPECT_EQ(calls.count("del B\\g0"), 0u);
    EXPECT_EQ(AddedFiles(changes), (std::vector<std::string>{"g0", "g1", "g2", "g3"}));
    std::lock_guard<std::mutex> lock(book_.mutex);
    for (std::size_t lane = 1; lane < book_.loggedOut.size(); ++lane) {
        EXPECT_FALSE(book_.loggedOut[lane]);  // the program is on its way out
    }
}

TEST_F(SyncLanesTest, LanesThatCannotLogInAreLeftOutWithOneWarning) {
    SyncPlan plan;
    Downloads(plan.serverFiles, {"A"}, 20, SyncStep::Download);
    book_.sideBySide = 3;  // the main one and the two that logged in
    EXPECT_TRUE(RunOver(4, plan, nullptr, {true, false, true}));
    EXPECT_EQ(AllCalls().size(), 20u);
    {
        std::lock_guard<std::mutex> lock(book_.mutex);
        ASSERT_EQ(book_.calls.size(), 4u);
        EXPECT_TRUE(book_.calls[2].empty());
        EXPECT_FALSE(book_.loggedOut[2]);
    }
    EXPECT_EQ(log_.Count("a further connection for the transfers could not log in (no log-in "
                         "for the test), the synchronisation goes on over 3 connections",
                         kLogWarning),
              1)
        << log_.Dump();

    book_.sideBySide = 0;
    EXPECT_TRUE(RunOver(4, plan, nullptr, {false, false, false}));
    EXPECT_EQ(log_.Count("3 further connections for the transfers could not log in (no log-in "
                         "for the test), the synchronisation goes on over 1 connection",
                         kLogWarning),
              1)
        << log_.Dump();
}

}  // namespace
}  // namespace quillbox::client

namespace quillbox::client {
namespace {

// The observer hears of each conflict with the file's real path and a sentence that names where
// the other copy is, so the window can balloon it.
class ConflictBook : public StepObserver {
  public:
    void StepStarted(const SyncAction&) override {}
    void StepEnded(const SyncAction&, bool) override {}
    void ConflictMet(const std::string& file, const std::string& path,
                     const std::string& sentence) override {
        told.push_back(file + " | " + path + " | " + sentence);
    }
    std::vector<std::string> told;
};

TEST_F(SyncExecutorTest, ConflictsAreToldWithRealPaths) {
    dir_.Write("root/A/both.txt", "local");
    dir_.Write("root/A/mine.txt", "local and newer");
    dir_.Write("root/D", "a file where the server has a folder");
    SyncPlan plan;
    SyncAction down = A(SyncStep::Download, "A", "both.txt");
    down.conflict = true;
    SyncAction up = A(SyncStep::Upload, "A", "mine.txt");
    up.conflict = true;
    plan.serverFiles = {down, A(SyncStep::DownloadNew, "D", "in.txt")};
    plan.clientFiles = {up};
    ConflictBook book;
    SyncExecutor ex(remote_, local_, log_.Target(), shutdown_, &book);
    EXPECT_TRUE(ex.Run(plan)) << log_.Dump();
    const std::string root = dir_ / "root";
    ASSERT_EQ(book.told.size(), 3u);
    EXPECT_EQ(book.told[0], "A\\both.txt | " + root + "/A/both.txt | " + root +
                                "/A/both.txt was changed here and on the server; the server's "
                                "newer copy replaced the local one.");
    EXPECT_TRUE(book.told[1].starts_with("D | " + root + "/D | the server has a folder " + root +
                                         "/D where a local file of that name was; the file is "
                                         "kept as " +
                                         root + "/D (conflict "))
        << book.told[1];
    EXPECT_EQ(book.told[2], "A\\mine.txt | " + root + "/A/mine.txt | " + root +
                                "/A/mine.txt was changed here and on the server; the newer local "
                                "copy was sent; the server keeps its older copy in its versions "
                                "folder.");
}

}  // namespace
}  // namespace quillbox::client
