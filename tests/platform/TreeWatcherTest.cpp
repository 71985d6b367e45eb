#include "platform/TreeWatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/WriteLockProbe.h"
#include "support/TempDir.h"

namespace quillbox::platform {
namespace {

namespace sfs = std::filesystem;
using Change = TreeWatcher::Change;
using Kind = TreeWatcher::ChangeKind;

class TreeWatcherTest : public ::testing::Test {
  protected:
    std::string Root() const { return dir_ / "root"; }
    void SetUp() override { sfs::create_directories(Root()); }
    void Write(const std::string& rel, const std::string& text = "x") const {
        std::ofstream(sfs::path(Root()) / rel) << text;
    }

    // Reads changes until one matches (or a generous limit passes); everything read is kept.
    bool Until(TreeWatcher& w, const std::function<bool(const Change&)>& match) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            const std::size_t from = seen_.size();
            w.Wait(100, seen_);
            for (std::size_t i = from; i < seen_.size(); ++i) {
                if (match(seen_[i])) {
                    return true;
                }
            }
        }
        return false;
    }
    bool UntilNamed(TreeWatcher& w, const std::string& folder, const std::string& name,
                    Kind kind = Kind::Written) {
        return Until(w, [&](const Change& c) {
            return c.kind == kind && c.folder == folder && c.name == name;
        });
    }
    // Changes whose name is this, among everything read so far.
    int Seen(const std::string& name) const {
        int n = 0;
        for (const Change& c : seen_) {
            n += c.name == name ? 1 : 0;
        }
        return n;
    }

    test::TempDir dir_;
    std::vector<Change> seen_;
};

TEST_F(TreeWatcherTest, ReportsChangesAtEveryDepthAndWatchesNewFoldersAsTheyAppear) {
    sfs::create_directories(Root() + "/A/B");
    TreeWatcher w;
    ASSERT_TRUE(w.IsOpen()) << w.OpenError();
    ASSERT_EQ(w.AddTree(7, Root()), TreeWatcher::AddResult::Ok);
    EXPECT_EQ(w.WatchCount(), 3u);

    Write("A/B/deep.txt");
    ASSERT_TRUE(UntilNamed(w, Root() + "/A/B", "deep.txt"));
    EXPECT_EQ(seen_.back().tree, 7);
    EXPECT_FALSE(seen_.back().isFolder);

    // A new folder is watched once its creation is read, so a file written into it later shows.
    sfs::create_directories(Root() + "/New");
    ASSERT_TRUE(UntilNamed(w, Root(), "New"));
    EXPECT_TRUE(seen_.back().isFolder);
    Write("New/later.txt");
    ASSERT_TRUE(UntilNamed(w, Root() + "/New", "later.txt"));

    // A folder moved in with content is watched down to its last level.
    sfs::create_directories(dir_ / "outside/In/Deeper");
    sfs::rename(dir_ / "outside/In", Root() + "/In");
    ASSERT_TRUE(UntilNamed(w, Root(), "In"));
    Write("In/Deeper/moved.txt");
    ASSERT_TRUE(UntilNamed(w, Root() + "/In/Deeper", "moved.txt"));

    sfs::remove(Root() + "/A/B/deep.txt");
    ASSERT_TRUE(UntilNamed(w, Root() + "/A/B", "deep.txt", Kind::Removed));
}

TEST_F(TreeWatcherTest, ALockTestIsNoChangeAndAMovedAwayFolderIsNoLongerWatched) {
    Write("a.txt");
    sfs::create_directories(Root() + "/Gone");
    TreeWatcher w;
    ASSERT_EQ(w.AddTree(0, Root()), TreeWatcher::AddResult::Ok);
    // Opening a file for writing only to test its lock must not look like a change.
    fs::CannotOpenExclusiveForWrite(Root() + "/a.txt");
    sfs::rename(Root() + "/Gone", dir_ / "away");
    ASSERT_TRUE(UntilNamed(w, Root(), "Gone", Kind::Removed));
    std::ofstream(dir_ / "away/after.txt") << "x";
    Write("sentinel.txt");
    ASSERT_TRUE(UntilNamed(w, Root(), "sentinel.txt"));
    EXPECT_EQ(Seen("a.txt"), 0);
    EXPECT_EQ(Seen("after.txt"), 0);
    EXPECT_EQ(w.WatchCount(), 1u);
}

TEST_F(TreeWatcherTest, SkippedFoldersAreNotWatched) {
    sfs::create_directories(Root() + "/Temp/Inner");
    TreeWatcher w;
    ASSERT_EQ(w.AddTree(0, Root(), [](std::string_view name) { return name == "Temp"; }),
              TreeWatcher::AddResult::Ok);
    EXPECT_EQ(w.WatchCount(), 1u);
    Write("Temp/Inner/x.txt");
    sfs::create_directories(Root() + "/Sub/Temp");
    ASSERT_TRUE(UntilNamed(w, Root(), "Sub"));
    Write("Sub/Temp/y.txt");
    Write("sentinel.txt");
    ASSERT_TRUE(UntilNamed(w, Root(), "sentinel.txt"));
    EXPECT_EQ(Seen("x.txt"), 0);
    EXPECT_EQ(Seen("y.txt"), 0);
}

TEST_F(TreeWatcherTest, TheWatchLimitLeavesTheTreeWithoutWatches) {
    sfs::create_directories(Root() + "/A");
    sfs::create_directories(Root() + "/B");
    {
        TreeWatcher w(TreeWatcherOptions{2});
        EXPECT_EQ(w.AddTree(0, Root()), TreeWatcher::AddResult::LimitReached);
        EXPECT_EQ(w.WatchCount(), 0u);
        EXPECT_FALSE(w.Watches(0));
    }
    // Reached later by new folders: reported once, and the tree's watches are given back.
    TreeWatcher w(TreeWatcherOptions{4});
    sfs::create_directories(dir_ / "other");
    ASSERT_EQ(w.AddTree(1, dir_ / "other"), TreeWatcher::AddResult::Ok);
    ASSERT_EQ(w.AddTree(0, Root()), TreeWatcher::AddResult::Ok);
    sfs::create_directories(Root() + "/C/D");
    ASSERT_TRUE(Until(w, [](const Change& c) { return c.kind == Kind::LimitReached; }));
    EXPECT_EQ(seen_.back().tree, 0);
    EXPECT_FALSE(w.Watches(0));
    EXPECT_TRUE(w.Watches(1));
    EXPECT_EQ(w.WatchCount(), 1u);
}

TEST_F(TreeWatcherTest, AMissingOrRemovedRootAndAWake) {
    TreeWatcher w;
    EXPECT_EQ(w.AddTree(0, dir_ / "nothing"), TreeWatcher::AddResult::Missing);
    ASSERT_EQ(w.AddTree(1, Root()), TreeWatcher::AddResult::Ok);
    sfs::remove_all(Root());
    ASSERT_TRUE(Until(w, [](const Change& c) { return c.kind == Kind::RootGone; }));
    EXPECT_EQ(seen_.back().tree, 1);
    EXPECT_FALSE(w.Watches(1));

    // Without a wake this would wait for ever (and the test would hang).
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        w.Wake();
    });
    std::vector<Change> none;
    EXPECT_TRUE(w.Wait(-1, none));
    waker.join();
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace quillbox::platform
