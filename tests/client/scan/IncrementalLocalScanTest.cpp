// The local scan between full walks: with the change trigger's knowledge it reads only the
// folders that changed, and its result stays byte for byte that of a full walk of the same tree
// after a seeded random sequence of edits (filters included); without that knowledge, after an
// overflow and at the timer it walks in full.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>

#include "client/ClientFolders.h"
#include "client/live/ChangeTrigger.h"
#include "client/scan/LocalScan.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "support/Eventually.h"
#include "support/TempDir.h"
#include "tests/client/ClientTestSupport.h"

namespace quillbox::client {
namespace {

namespace stdfs = std::filesystem;

constexpr platform::FileTime kT0 = 133000000000000000ULL;

std::string ReadFile(const std::string& path) {
    std::ifstream in(platform::ToNativePath(path), std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_FALSE(text.empty()) << path;
    return text;
}

class IncrementalLocalScanTest : public ::testing::Test {
  protected:
    IncrementalLocalScanTest() {
        stdfs::create_directories(dir_ / "Config");
        stdfs::create_directories(dir_ / "Full");
        stdfs::create_directories(dir_ / "root");
        folders_.config = dir_ / "Config";
        folders_.temp = dir_ / "Temp";
        full_.config = dir_ / "Full";
        full_.temp = dir_ / "Temp";
        project_.projectName = "P";
        project_.rootPath = dir_ / "root";
        project_.folderFilters = {"Temp"};
        project_.fileFilters = {".bak"};
        trigger_ = std::make_unique<ChangeTrigger>(log_.Target(), ChangeTrigger::Settings{20, {}},
                                                   [this](int) { ++fired_; });
        trigger_->AddProject(project_);
        trigger_->Start();
        EXPECT_TRUE(test::Eventually([&] { return trigger_->IsWatching(0); }));
    }
    ~IncrementalLocalScanTest() override { trigger_->Stop(); }

    std::string Root() const { return dir_ / "root"; }
    // Waits until the trigger has seen a marker written after everything before it.
    bool Settled() {
        const int before = fired_;
        std::ofstream(Root() + "/marker" + std::to_string(++markers_)) << "m";
        return test::Eventually([&] { return fired_ > before; });
    }
    std::string Scanned(LocalScan& scan, const LocalTreeChanges* changes) {
        EXPECT_TRUE(scan.Run(changes));
        scan.Settled();
        return ReadFile(folders_.LocalResultPath("P"));
    }
    std::string FullWalk() {
        LocalScan scan(project_, full_, log_.Target(), shutdown_);
        EXPECT_TRUE(scan.Run());
        return ReadFile(full_.LocalResultPath("P"));
    }

    test::TempDir dir_;
    ClientFolders folders_, full_;
    ClientProject project_;
    support::LogCollector log_;
    std::atomic<bool> shutdown_{false};
    std::atomic<int> fired_{0};
    int markers_ = 0;
    std::unique_ptr<ChangeTrigger> trigger_;
};

// Creates, writes, renames, moves and deletes files and folders at several depths. Every draw is
// a statement of its own, so that each compiler makes the same edits from one seed.
void RandomEdit(const stdfs::path& root, const stdfs::path& outside, std::mt19937& random,
                int& moved) {
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    static const char* const kNames[] = {"a", "b.bak", "Temp", "Doc", "x y", "~s", "z.txt"};
    const auto name = [&] { return std::string(kNames[pick(7)]); };
    std::vector<stdfs::path> folders{root}, files;
    for (const auto& e : stdfs::recursive_directory_iterator(root)) {
        if (e.path().filename().string().starts_with("marker")) {
            continue;
        }
        (e.is_directory() ? folders : files).push_back(e.path());
    }
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    const auto anyFolder = [&] {
        return folders[static_cast<std::size_t>(pick(static_cast<int>(folders.size())))];
    };
    const auto write = [&](const stdfs::path& p) {
        std::ofstream(p, std::ios::binary) << std::string(static_cast<std::size_t>(pick(20)), 'c');
        platform::fs::SetLastWriteTime(p.string(), kT0 + static_cast<std::uint64_t>(pick(5)));
    };
    std::error_code ec;
    const stdfs::path file =
        files.empty() ? stdfs::path()
                      : files[static_cast<std::size_t>(pick(static_cast<int>(files.size())))];
    switch (pick(8)) {
        case 0:
        case 1: {
            const stdfs::path folder = anyFolder();
            write(folder / name());
            break;
        }
        case 2:
            if (!file.empty()) {
                write(file);
            }
            break;
        case 3:
            if (!file.empty()) {
                const stdfs::path folder = anyFolder();
                stdfs::rename(file, folder / name(), ec);
            }
            break;
        case 4:
            if (!file.empty()) {
                stdfs::remove(file, ec);
            }
            break;
        case 5: {
            stdfs::path folder = anyFolder();
            for (int depth = pick(3); depth >= 0; --depth) {
                folder /= name() + "F";
            }
            stdfs::create_directories(folder, ec);
            write(folder / name());
            break;
        }
        case 6: {
            const stdfs::path folder = anyFolder();
            const stdfs::path into = anyFolder();
            const stdfs::path to = into / (name() + "R");
            const auto rel = stdfs::relative(to, folder).string();
            if (folder != root && rel.starts_with("..") && rel != "..") {
                stdfs::rename(folder, to, ec);
            }
            break;
        }
        case 7: {
            const stdfs::path made = outside / ("in" + std::to_string(++moved));
            stdfs::create_directories(made / "Sub", ec);
            write(made / "f");
            write(made / "Sub" / "g");
            if (pick(2) == 0) {
                const stdfs::path into = anyFolder();
                stdfs::rename(made, into / made.filename(), ec);
            } else {
                const stdfs::path folder = anyFolder();
                if (folder != root) {
                    stdfs::remove_all(folder, ec);
                }
            }
            break;
        }
    }
}

TEST_F(IncrementalLocalScanTest, RandomEditsGiveTheResultOfAFullWalk) {
    dir_.Write("root/Docs/c.txt", "c");
    dir_.Write("root/Docs/Temp/t.txt", "t");
    LocalScan scan(project_, folders_, log_.Target(), shutdown_);
    const LocalTreeChanges first = trigger_->TakeChanges(0);
    EXPECT_TRUE(first.Everything());
    Scanned(scan, &first);
    const stdfs::path outside = dir_ / "outside";
    stdfs::create_directories(outside);
    // QB_SEED tries another sequence.
    const char* seedText = std::getenv("QB_SEED");
    const auto seed = seedText != nullptr && *seedText != '\0'
                          ? static_cast<std::uint32_t>(std::strtoul(seedText, nullptr, 10))
                          : 20270103u;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    int moved = 0;
    for (int round = 0; round < 8; ++round) {
        for (int i = 0; i < 20; ++i) {
            RandomEdit(Root(), outside, random, moved);
        }
        ASSERT_TRUE(Settled()) << "round " << round;
        const LocalTreeChanges changes = trigger_->TakeChanges(0);
        ASSERT_FALSE(changes.Everything());
        ASSERT_EQ(Scanned(scan, &changes), FullWalk()) << "round " << round;
    }
}

// Only files with a system name ("~...") are left out; such a folder is listed, so its coming
// and going must reach the scan. A folder moved into another one (from the tree or from outside)
// with nothing written in it after was once missed (a random sequence found it).
TEST_F(IncrementalLocalScanTest, FoldersWithASystemNameComeAndGoLikeAnyOther) {
    dir_.Write("root/A/sub/f.txt", "f");
    dir_.Write("root/B/g.txt", "g");
    dir_.Write("root/~gone/h.txt", "h");
    dir_.Write("outside/in/Sub/i.txt", "i");
    LocalScan scan(project_, folders_, log_.Target(), shutdown_);
    ASSERT_TRUE(Settled());
    const LocalTreeChanges first = trigger_->TakeChanges(0);
    Scanned(scan, &first);
    const stdfs::path root = Root();
    const struct {
        const char* what;
        std::function<void()> edit;
    } steps[] = {
        {"moved into another folder",
         [&] { stdfs::rename(root / "A" / "sub", root / "B" / "~sub"); }},
        {"moved in from outside", [&] { stdfs::rename(dir_ / "outside/in", root / "B" / "~in"); }},
        {"deleted", [&] { stdfs::remove_all(root / "~gone"); }},
        {"made and written", [&] { dir_.Write("root/A/~new/T/j.txt", "j"); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.edit();
        ASSERT_TRUE(Settled());
        const LocalTreeChanges changes = trigger_->TakeChanges(0);
        ASSERT_FALSE(changes.Everything());
        EXPECT_EQ(Scanned(scan, &changes), FullWalk());
    }
}

TEST_F(IncrementalLocalScanTest, OnlyTheChangedFoldersAreReadAndTheTimerAsksForAFullWalk) {
    dir_.Write("root/A/a.txt", "a");
    dir_.Write("root/B/b.txt", "b");
    LocalScan scan(project_, folders_, log_.Target(), shutdown_);
    Scanned(scan, nullptr);
    dir_.Write("root/A/a2.txt", "a");
    dir_.Write("root/B/b2.txt", "b");
    // Told of A alone, the scan reads A alone...
    LocalTreeChanges changes;
    changes.Note("A", "a2.txt", false);
    const std::string updated = Scanned(scan, &changes);
    EXPECT_NE(updated.find("a2.txt"), std::string::npos);
    EXPECT_EQ(updated.find("b2.txt"), std::string::npos);
    // ... and the timer's cycles walk in full.
    ASSERT_TRUE(Settled());
    trigger_->RequireFullScan();
    changes = trigger_->TakeChanges(0);
    EXPECT_TRUE(changes.Everything());
    EXPECT_NE(Scanned(scan, &changes).find("b2.txt"), std::string::npos);
}

// Without a change trigger the tree is not kept: a scan told of one folder still walks in full.
TEST_F(IncrementalLocalScanTest, AScanThatKeepsNoTreeWalksInFull) {
    dir_.Write("root/A/a.txt", "a");
    dir_.Write("root/B/b.txt", "b");
    LocalScan scan(project_, folders_, log_.Target(), shutdown_);
    scan.SetKeepsTree(false);
    Scanned(scan, nullptr);
    dir_.Write("root/B/b2.txt", "b");
    LocalTreeChanges changes;
    changes.Note("A", "a.txt", false);
    const std::string scanned = Scanned(scan, &changes);
    EXPECT_NE(scanned.find("b2.txt"), std::string::npos);
    EXPECT_EQ(scanned, FullWalk());
}

}  // namespace
}  // namespace quillbox::client
