#include "common/versions/VersionStore.h"

#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

namespace quillbox {
namespace {

using test::LocalTimeAt;

class VersionStoreTest : public ::testing::Test {
  protected:
    VersionStore Store(VersionStore::Limits limits = {}) {
        return VersionStore(dir_ / "Versions/P", limits, clock_);
    }
    std::vector<std::string> Stamps(const VersionStore& store, const std::string& relative) {
        std::vector<std::string> out;
        for (const auto& v : store.List(relative)) {
            out.push_back(v.keptAt);
        }
        return out;
    }

    test::TempDir dir_;
    test::FakeClock clock_{LocalTimeAt(2026, 12, 24, 21, 50, 3)};
};

TEST_F(VersionStoreTest, KeptFilesMoveUnderTheirRelativePathWithTheTimeInTheName) {
    VersionStore store = Store();
    ASSERT_TRUE(store.Keep(dir_.Write("root/Docs/report.txt", "one"), "Docs\\report.txt"));
    EXPECT_FALSE(platform::fs::Exists(dir_ / "root/Docs/report.txt"));
    EXPECT_EQ(dir_.Read("Versions/P/Docs/report~2026-12-24_21-50-03.txt"), "one");
    // A second replacement in the same second keeps both; a root file has no folder part.
    ASSERT_TRUE(store.Keep(dir_.Write("root/Docs/report.txt", "two"), "Docs\\report.txt"));
    ASSERT_TRUE(store.Keep(dir_.Write("root/notes", "n"), "notes"));
    EXPECT_EQ(dir_.Read("Versions/P/Docs/report~2026-12-24_21-50-03-2.txt"), "two");
    EXPECT_EQ(dir_.Read("Versions/P/notes~2026-12-24_21-50-03"), "n");
    EXPECT_EQ(platform::fs::PermissionBits(dir_ / "Versions/P"), 0700u);
    // A file that is not there needs no keeping.
    EXPECT_TRUE(store.Keep(dir_ / "root/missing.txt", "missing.txt"));
}

// A name that nearly fills the file system's 255 bytes still gets its versions, listed and found
// under its own name and apart from another that starts alike.
TEST_F(VersionStoreTest, VersionsOfNamesNearTheLongestStillFitOneName) {
    VersionStore store = Store();
    std::string stem;
    for (int i = 0; i < 123; ++i) {
        stem += "\xCE\xB1";  // α: two bytes
    }
    const std::string name = stem + ".txt";  // 250 bytes
    const std::string other = stem.substr(0, 244) + "bb.txt";
    ASSERT_TRUE(store.Keep(dir_.Write("root/" + name, "one"), name));
    clock_.Set(LocalTimeAt(2026, 12, 24, 21, 50, 4));
    ASSERT_TRUE(store.Keep(dir_.Write("root/" + name, "two"), name));
    ASSERT_TRUE(store.Keep(dir_.Write("root/" + other, "other"), other));
    EXPECT_EQ(Stamps(store, name),
              (std::vector<std::string>{"2026-12-24_21-50-03", "2026-12-24_21-50-04"}));
    EXPECT_EQ(Stamps(store, other), (std::vector<std::string>{"2026-12-24_21-50-04"}));
    const auto found = store.Find(name);
    ASSERT_TRUE(found);
    EXPECT_LE(platform::LastPart(found->path).size(), 255u);
    std::string content;
    ASSERT_TRUE(platform::fs::ReadWholeFile(found->path, content));
    EXPECT_EQ(content, "two");
}

TEST_F(VersionStoreTest, AKeptCopySurvivesTheReplacementOfTheFileByRename) {
    VersionStore store = Store();
    const std::string file = dir_.Write("root/a.txt", "old");
    ASSERT_TRUE(store.KeepCopy(file, "a.txt").has_value());
    EXPECT_EQ(dir_.Read("root/a.txt"), "old");
    ASSERT_TRUE(platform::fs::Move(dir_.Write("root/~new", "new"), file));
    EXPECT_EQ(dir_.Read("Versions/P/a~2026-12-24_21-50-03.txt"), "old");
    EXPECT_EQ(dir_.Read("root/a.txt"), "new");
}

TEST_F(VersionStoreTest, ListsOnlyTheFilesVersionsOldestFirstAndFindsByTime) {
    VersionStore store = Store();
    const std::vector<std::pair<platform::LocalTime, std::string>> kept = {
        {LocalTimeAt(2026, 12, 20, 8), "a"},
        {LocalTimeAt(2026, 12, 22, 9), "b"},
        {LocalTimeAt(2026, 12, 22, 9), "c"},
    };
    for (const auto& [when, content] : kept) {
        clock_.Set(when);
        ASSERT_TRUE(store.Keep(dir_.Write("root/a.txt", content), "a.txt"));
    }
    ASSERT_TRUE(store.Keep(dir_.Write("root/a.txt.bak", "other"), "a.txt.bak"));
    EXPECT_EQ(Stamps(store, "a.txt"),
              (std::vector<std::string>{"2026-12-20_08-00-00", "2026-12-22_09-00-00",
                                        "2026-12-22_09-00-00-2"}));
    std::string newest;
    ASSERT_TRUE(platform::fs::ReadWholeFile(store.Find("a.txt")->path, newest));
    EXPECT_EQ(newest, "c");
    const auto first = store.Find("a.txt", "2026-12-20");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->keptAt, "2026-12-20_08-00-00");
    EXPECT_FALSE(store.Find("a.txt", "2025"));
    EXPECT_FALSE(store.Find("b.txt"));
}

TEST_F(VersionStoreTest, RestoreCopiesBackWithTheCurrentTimeAndKeepsTheVersion) {
    VersionStore store = Store();
    ASSERT_TRUE(store.Keep(dir_.Write("root/Sub/x.txt", "old"), "Sub\\x.txt"));
    const auto v = store.Find("Sub\\x.txt");
    ASSERT_TRUE(v);
    const platform::FileTime before = platform::NowFileTime();
    ASSERT_TRUE(VersionStore::Restore(*v, dir_ / "root/Sub/x.txt"));
    EXPECT_EQ(dir_.Read("root/Sub/x.txt"), "old");
    EXPECT_GE(*platform::fs::GetLastWriteTime(dir_ / "root/Sub/x.txt"), before);
    EXPECT_TRUE(platform::fs::Exists(v->path));
}

TEST_F(VersionStoreTest, SweepDropsWhatIsTooOldThenTheOldestUntilTheSizeFits) {
    const std::string mib(1024 * 1024, 'x');
    VersionStore store = Store({.keepDays = 10, .maxMiB = 2});
    const std::vector<std::pair<platform::LocalTime, std::string>> kept = {
        {LocalTimeAt(2026, 11, 1), "old"},    // too old
        {LocalTimeAt(2026, 12, 20), "big1"},  // the oldest of three MiB
        {LocalTimeAt(2026, 12, 21), "big2"},
        {LocalTimeAt(2026, 12, 22), "big3"},
    };
    for (const auto& [when, name] : kept) {
        clock_.Set(when);
        ASSERT_TRUE(
            store.Keep(dir_.Write("root/D/" + name, name == "old" ? "o" : mib), "D\\" + name));
    }
    clock_.Set(LocalTimeAt(2026, 12, 24));
    EXPECT_EQ(store.Sweep(), 2);
    EXPECT_TRUE(store.List("D\\old").empty());
    EXPECT_TRUE(store.List("D\\big1").empty());
    EXPECT_EQ(store.List("D\\big2").size(), 1u);
    EXPECT_EQ(store.List("D\\big3").size(), 1u);
}

TEST_F(VersionStoreTest, AFailedMoveLeavesTheFileInPlace) {
    VersionStore store = Store();
    // A file where the store's folder should be: nothing can be moved into it, even as root.
    dir_.Write("Versions/P", "in the way");
    const std::string file = dir_.Write("root/a.txt", "keep me");
    EXPECT_FALSE(store.Keep(file, "a.txt"));
    EXPECT_EQ(dir_.Read("root/a.txt"), "keep me");
}

}  // namespace
}  // namespace quillbox
