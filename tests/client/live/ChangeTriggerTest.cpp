// The change trigger on real folder trees: a burst fires once after it went quiet, the
// system's and filtered names and a cycle's own steps never fire, other changes during a cycle
// fire after it, a root that appears is watched, and the watch limit leaves a project to the
// timer with one Warning. Quiet negatives are shown by a later change in a second project:
// the trigger handles changes in order, so had the first one counted it would have fired first.
#include "client/live/ChangeTrigger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/Eventually.h"
#include "support/TempDir.h"
#include "tests/client/ClientTestSupport.h"

namespace quillbox::client {
namespace {

namespace sfs = std::filesystem;

class ChangeTriggerTest : public ::testing::Test {
  protected:
    ChangeTriggerTest() {
        for (const char* name : {"p0", "p1"}) {
            auto p = std::make_unique<ClientProject>();
            p->projectName = name;
            p->rootPath = dir_ / name;
            p->folderFilters = {"Temp"};
            p->fileFilters = {".bak"};
            sfs::create_directories(p->rootPath);
            projects_.push_back(std::move(p));
        }
    }
    void Start(ChangeTrigger::Settings settings = {100, {}}) {
        trigger_ = std::make_unique<ChangeTrigger>(log_.Target(), settings, [this](int p) {
            std::lock_guard lock(mutex_);
            fired_.push_back(p);
        });
        for (auto& p : projects_) {
            trigger_->AddProject(*p);
        }
        trigger_->Start();
    }
    bool Watching(int p) {
        return test::Eventually([&] { return trigger_->IsWatching(p); });
    }
    void Write(const std::string& rel, const std::string& text = "x") const {
        const sfs::path path = sfs::path(dir_.path()) / rel;
        sfs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    int Fired(int p) {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count(fired_.begin(), fired_.end(), p));
    }
    bool EventuallyFired(int p, int times) {
        return test::Eventually([&] { return Fired(p) >= times; });
    }
    // A change in p1 that fires; whatever p0 was going to fire has fired by then.
    void Sentinel(int times) {
        Write("p1/sentinel" + std::to_string(times) + ".txt");
        ASSERT_TRUE(EventuallyFired(1, times));
    }

    test::TempDir dir_;
    std::vector<std::unique_ptr<ClientProject>> projects_;
    support::LogCollector log_;
    std::mutex mutex_;
    std::vector<int> fired_;  // guarded by mutex_
    std::unique_ptr<ChangeTrigger> trigger_;
};

TEST_F(ChangeTriggerTest, ABurstFiresOnceAfterItWentQuiet) {
    Start({1000, {}});
    ASSERT_TRUE(Watching(0));
    for (int i = 0; i < 500; ++i) {
        Write("p0/Burst/f" + std::to_string(i) + ".txt");
    }
    ASSERT_TRUE(EventuallyFired(0, 1));
    Sentinel(1);
    EXPECT_LE(Fired(0), 2);  // one, or two when the writer paused for a second
}

TEST_F(ChangeTriggerTest, SystemNamesAndFilteredNamesNeverFire) {
    sfs::create_directories(dir_ / "p0/Docs");  // a new folder is a change of its own
    Start();
    ASSERT_TRUE(Watching(0));
    ASSERT_TRUE(Watching(1));
    Write("p0/~$letter.docx");
    Write("p0/~RootRights.xml");
    Write("p0/notes.bak");
    Write("p0/Temp/scratch.txt");
    Write("p0/Docs/Temp/Deeper/scratch.txt");
    Sentinel(1);
    EXPECT_EQ(Fired(0), 0);
    Write("p0/Docs/real.txt");
    EXPECT_TRUE(EventuallyFired(0, 1));
}

TEST_F(ChangeTriggerTest, ACyclesOwnStepsNeverFireButOtherChangesFireAfterIt) {
    Start();
    ASSERT_TRUE(Watching(0));
    Write("p0/old.txt");
    ASSERT_TRUE(EventuallyFired(0, 1));

    // A cycle downloads into the root and into new folders, and deletes a local file.
    trigger_->CycleStarted(0);
    trigger_->OwnStep(0, "RootFolder", "new.txt");
    Write("p0/new.txt.part");
    sfs::rename(dir_ / "p0/new.txt.part", dir_ / "p0/new.txt");
    sfs::last_write_time(dir_ / "p0/new.txt", sfs::file_time_type::clock::now());
    trigger_->OwnStep(0, "N1\\N2", "deep.txt");
    Write("p0/N1/N2/deep.txt");
    trigger_->OwnStep(0, "RootFolder", "old.txt");
    sfs::remove(dir_ / "p0/old.txt");
    trigger_->CycleEnded(0);
    Sentinel(1);
    EXPECT_EQ(Fired(0), 1);

    // The user saves a file while a cycle runs: nothing during it, one cycle after it.
    trigger_->CycleStarted(0);
    Write("p0/user.txt");
    Sentinel(2);
    EXPECT_EQ(Fired(0), 1);
    trigger_->CycleEnded(0);
    EXPECT_TRUE(EventuallyFired(0, 2));
}

TEST_F(ChangeTriggerTest, ARootThatAppearsIsWatchedAfterTheNextCycle) {
    sfs::remove_all(dir_ / "p0");
    Start();
    ASSERT_TRUE(Watching(1));
    EXPECT_FALSE(trigger_->IsWatching(0));
    sfs::create_directories(dir_ / "p0");
    trigger_->CycleStarted(0);
    trigger_->CycleEnded(0);
    ASSERT_TRUE(Watching(0));
    Write("p0/a.txt");
    EXPECT_TRUE(EventuallyFired(0, 1));
    EXPECT_EQ(log_.CountContaining("timer alone"), 0);
}

TEST_F(ChangeTriggerTest, TheWatchLimitLeavesEachProjectToTheTimerWithOneWarning) {
    const std::string limit =
        "project '%': the system's limit of watched folders is reached, changes are no longer "
        "watched, it synchronises by the timer alone";
    auto warning = [&](const std::string& name) {
        std::string text = limit;
        text.replace(text.find('%'), 1, name);
        return text;
    };
    // p0 needs two watches; p1, armed after it, gets the only one.
    sfs::create_directories(dir_ / "p0/Sub");
    Start({100, {1}});
    ASSERT_TRUE(Watching(1));
    EXPECT_FALSE(trigger_->IsWatching(0));
    // p1 reaches it later with a new folder, its changes from then on are the timer's.
    sfs::create_directories(dir_ / "p1/New");
    ASSERT_TRUE(test::Eventually([&] { return log_.Count(warning("p1"), kLogWarning) == 1; }));
    EXPECT_FALSE(trigger_->IsWatching(1));
    Write("p1/New/x.txt");
    Write("p0/Sub/y.txt");
    trigger_->CycleStarted(0);
    trigger_->CycleEnded(0);
    trigger_->Stop();
    EXPECT_EQ(log_.Count(warning("p0"), kLogWarning), 1) << log_.Dump();
    EXPECT_EQ(log_.Count(warning("p1"), kLogWarning), 1) << log_.Dump();
}

}  // namespace
}  // namespace quillbox::client
