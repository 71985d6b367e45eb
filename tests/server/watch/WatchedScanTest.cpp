// The project thread with its tree watched: changes on the server's disk update the results
// without a full walk, and the results stay byte for byte those of a full walk of the same tree
// after a seeded random sequence of edits; overflows and the watch limit fall back to full walks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "platform/Mutex.h"
#include "platform/Path.h"
#include "server/model/ScanResultFiles.h"
#include "server/projects/ProjectThreadRecord.h"
#include "server/rights/ScanRights.h"
#include "server/scan/ScanProject.h"
#include "support/Eventually.h"
#include "tests/server/ProjectTestSupport.h"

namespace quillbox::server {
namespace {

namespace stdfs = std::filesystem;
using quillbox::test::Eventually;
using test::ProjectFixture;
using test::RightsXml;

constexpr platform::FileTime kT0 = 133000000000000000ULL;

std::string ReadFile(const std::string& path) {
    std::ifstream in(platform::ToNativePath(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the thread has published, as its observer saw it.
struct Publications {
    platform::Mutex mutex;
    int full GUARDED_BY(mutex) = 0;
    int updates GUARDED_BY(mutex) = 0;

    ScanPublishedObserver Observer() {
        return [this](const ScanPublication& p) {
            platform::MutexLock lock(mutex);
            ++(p.fullWalk ? full : updates);
        };
    }
    int Full() {
        platform::MutexLock lock(mutex);
        return full;
    }
    int Updates() {
        platform::MutexLock lock(mutex);
        return updates;
    }
};

class WatchedScanTest : public ::testing::Test {
  protected:
    WatchedScanTest()
        : f_({{"ann", {"staff"}}, {"bob", {"viewers"}}, {"cyd", {"staff", "viewers"}}},
             {"staff", "viewers"}) {
        f_.Put("~RootRights.xml", RightsXml({{"staff", "true", "true"}}));
    }

    ProjectThreadOptions Options(int watchLimit = -1) {
        ProjectThreadOptions options;
        options.folders = f_.Folders();
        options.onPublished = published_.Observer();
        options.watch.quietMs = 20;
        options.watch.maxDelayMs = 100;
        options.watch.watcher.watchLimit = watchLimit;
        return options;
    }

    // Read as a client's request reads it, never while the thread replaces it.
    std::string Result(int user) const {
        const ProjectRuntime::ScanResultHold hold(*f_.Runtime(), static_cast<std::size_t>(user));
        return ReadFile(ScanResultPath(f_.Folders(), "Demo", f_.User(user).userName));
    }

    // Every rights file of the tree with its content and time.
    std::map<std::string, std::string> RightsFiles() const {
        std::map<std::string, std::string> files;
        for (const auto& e : stdfs::recursive_directory_iterator(f_.Root())) {
            const std::string name = e.path().filename().string();
            if (e.is_regular_file() && name.starts_with('~') && name.ends_with(".xml")) {
                files[e.path().string()] =
                    ReadFile(e.path().string()) +
                    std::to_string(*platform::fs::GetLastWriteTime(e.path().string()));
            }
        }
        return files;
    }

    void Start(ProjectThreadRecord& record) {
        ASSERT_TRUE(record.Start(f_.Log().Target(), f_.Runtime(), false));
        record.RequestRightsScan();
        record.RequestScan();
        ASSERT_TRUE(Eventually([&] { return published_.Full() == 1; }));
    }

    // The results of a full walk of the tree as it is now, by a scanner of its own (with the
    // rights scan before it, as the thread runs them), written beside the thread's.
    std::vector<std::string> FullWalkResults() {
        ServerPaths folders = f_.Folders();
        folders.config = f_.Dir() / "FullWalk";
        stdfs::create_directories(folders.config);
        ProjectScanner scanner(f_.Log().Target(), f_.Runtime(), folders);
        ScanRights(scanner);
        EXPECT_TRUE(ScanProject(scanner));
        std::vector<std::string> results;
        for (const auto& user : f_.Project().users) {
            results.push_back(ReadFile(ScanResultPath(folders, "Demo", user->userName)));
        }
        return results;
    }

    // Waits until the thread has taken in a marker file written after everything before it
    // (in the last user's result, which is written last).
    bool Settled() {
        const std::string name = "marker" + std::to_string(++markers_) + ".txt";
        f_.Put(name, "m", kT0);
        return Eventually([&] { return Result(2).find(name) != std::string::npos; });
    }

    ProjectFixture f_;
    Publications published_;
    int markers_ = 0;
};

// A seeded random walk over the tree: files and folders made, written, renamed, moved and
// deleted at several depths, folders moved in whole from outside the root, rights files changed.
class RandomEdits {
  public:
    RandomEdits(const std::string& root, const std::string& outside, unsigned seed)
        : root_(root), outside_(outside), random_(seed) {}

    void Run(int count) {
        for (int i = 0; i < count; ++i) {
            One();
        }
    }

  private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    std::string Name() {
        static const char* const kNames[] = {"a", "b", "Doc", "x y", "n~1", "z.txt", "q.bin"};
        return kNames[Pick(7)];
    }
    std::vector<stdfs::path> Entries(bool folders) {
        std::vector<stdfs::path> out;
        if (folders) {
            out.push_back(root_);
        }
        for (const auto& e : stdfs::recursive_directory_iterator(root_)) {
            const bool isFolder = e.is_directory();
            const std::string name = e.path().filename().string();
            if (isFolder == folders && !name.starts_with('~') && !name.starts_with("marker")) {
                out.push_back(e.path());
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    void Write(const stdfs::path& path) {
        std::ofstream(path, std::ios::binary)
            << std::string(static_cast<std::size_t>(Pick(40)), 'c');
        platform::fs::SetLastWriteTime(path.string(), kT0 + static_cast<std::uint64_t>(Pick(5)));
    }
    stdfs::path AnyFolder() {
        const auto folders = Entries(true);
        return folders[static_cast<std::size_t>(Pick(static_cast<int>(folders.size())))];
    }
    // Empty when there is none.
    stdfs::path AnyFile() {
        const auto files = Entries(false);
        if (files.empty()) {
            return {};
        }
        return files[static_cast<std::size_t>(Pick(static_cast<int>(files.size())))];
    }
    void One() {
        std::error_code ec;
        switch (Pick(10)) {
            case 0:
            case 1:
                Write(AnyFolder() / Name());
                break;
            case 2:
                if (const auto f = AnyFile(); !f.empty()) {
                    Write(f);
                }
                break;
            case 3:
                if (const auto f = AnyFile(); !f.empty()) {
                    stdfs::rename(f, AnyFolder() / Name(), ec);
                }
                break;
            case 4:
                if (const auto f = AnyFile(); !f.empty()) {
                    stdfs::remove(f, ec);
                }
                break;
            case 5: {
                // A deep new folder.
                stdfs::path folder = AnyFolder();
                for (int depth = Pick(4); depth >= 0; --depth) {
                    folder /= Name() + "F";
                }
                stdfs::create_directories(folder, ec);
                Write(folder / Name());
                break;
            }
            case 6: {
                const stdfs::path folder = AnyFolder();
                if (folder != root_) {
                    const stdfs::path to = AnyFolder() / (Name() + "R");
                    const auto rel = stdfs::relative(to, folder).string();
                    if (!rel.starts_with("..") || rel == "..") {
                        break;  // not into itself
                    }
                    stdfs::rename(folder, to, ec);
                }
                break;
            }
            case 7: {
                const stdfs::path folder = AnyFolder();
                if (folder != root_) {
                    stdfs::remove_all(folder, ec);
                }
                break;
            }
            case 8: {
                // A folder made elsewhere moves in whole.
                const stdfs::path made = stdfs::path(outside_) / ("in" + std::to_string(++moved_));
                stdfs::create_directories(made / "Sub", ec);
                Write(made / "f");
                Write(made / "Sub" / "g");
                stdfs::rename(made, AnyFolder() / made.filename(), ec);
                break;
            }
            case 9: {
                // A folder's rights file is rewritten (or made).
                const stdfs::path folder = AnyFolder();
                if (folder != root_) {
                    const stdfs::path rights =
                        folder.parent_path() / ("~" + folder.filename().string() + ".xml");
                    static const std::string kOne = RightsXml({{"staff", "true", "false"}});
                    static const std::string kTwo =
                        RightsXml({{"viewers", "true", "true"}, {"staff", "yes", "no"}});
                    std::ofstream(rights, std::ios::binary) << (Pick(2) == 0 ? kOne : kTwo);
                }
                break;
            }
        }
    }

    stdfs::path root_;
    stdfs::path outside_;
    std::mt19937 random_;
    int moved_ = 0;
};

TEST_F(WatchedScanTest, RandomEditsGiveTheResultsOfAFullWalkWithoutOne) {
    f_.Put("~Docs.xml", RightsXml({{"staff", "true", "true"}, {"viewers", "true", "false"}}));
    f_.Put("Docs/c.txt", "cccc", kT0);
    f_.Put("Docs/Deep/d.txt", "d", kT0);
    ProjectThreadRecord record(Options());
    Start(record);
    const stdfs::path outside = f_.Dir() / "outside";
    stdfs::create_directories(outside);
    // QB_SEED tries another sequence.
    const char* seedText = std::getenv("QB_SEED");
    RandomEdits edits(f_.Root(), outside.string(), seedText ? std::stoul(seedText) : 20270103);
    for (int round = 0; round < 6; ++round) {
        edits.Run(25);
        ASSERT_TRUE(Settled()) << "round " << round;
        // The thread's rights scans have made every copy a full one would make.
        const auto rights = RightsFiles();
        const std::vector<std::string> full = FullWalkResults();
        EXPECT_EQ(RightsFiles(), rights) << "round " << round;
        for (std::size_t u = 0; u < full.size(); ++u) {
            ASSERT_EQ(Result(static_cast<int>(u)), full[u]) << "round " << round << " user " << u;
        }
    }
    EXPECT_EQ(published_.Full(), 1);
    EXPECT_GT(published_.Updates(), 0);
    record.Stop();
}

TEST_F(WatchedScanTest, AnOverflowFallsBackToAFullWalkAndIsLogged) {
    f_.Put("Docs/c.txt", "c", kT0);
    ProjectThreadRecord record(Options());
    Start(record);
    record.SimulateWatchOverflow();
    ASSERT_TRUE(Eventually([&] { return published_.Full() == 2; }));
    EXPECT_TRUE(f_.Log().WaitFor(
        "project 'Demo': more changes came at once than could be watched, the project is walked "
        "in full"));
    // Still watched afterwards.
    ASSERT_TRUE(Settled());
    EXPECT_EQ(published_.Full(), 2);
}

TEST_F(WatchedScanTest, BeyondTheWatchLimitTheProjectIsLeftToItsTimedWalks) {
    f_.Put("Docs/c.txt", "c", kT0);
    ProjectThreadRecord record(Options(1));  // the root alone could be watched
    Start(record);
    const std::string limit =
        "project 'Demo': the system's limit of watched folders is reached, changes are not "
        "watched, the project is walked in full at the scan interval";
    EXPECT_TRUE(f_.Log().WaitFor(limit));
    f_.Put("later.txt", "l", kT0);
    record.RequestScan();
    ASSERT_TRUE(Eventually([&] { return published_.Full() == 2; }));
    EXPECT_NE(Result(0).find("later.txt"), std::string::npos);
    EXPECT_EQ(published_.Updates(), 0);
    EXPECT_EQ(f_.Log().Count(limit), 1);
}

}  // namespace
}  // namespace quillbox::server
