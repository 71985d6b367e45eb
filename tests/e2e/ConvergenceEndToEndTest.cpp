// Every change counts and every tree converges, shown with the real server and two real clients
// of one project: a file replaced by one with an older time (moved, copied with its time,
// unpacked) wins on the side that changed it, alone or racing a change on the other side; a
// file and a folder of the same name, made on either side, with the folder empty or holding
// files; links in the client's tree and in the server's. Each row is a path of its own in one
// tree, and all sides and both versions folders are compared before and after.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SyncPair.h"

namespace quillbox::test {
namespace {

constexpr platform::FileTime kT0 = 133'000'000'000'000'000ULL;  // 2022
constexpr platform::FileTime kHour = 36'000'000'000ULL;
constexpr platform::FileTime kSynced = kT0 + 10 * kHour;  // the time every copy had at first

using Kept = std::vector<std::string>;

class ConvergenceEndToEnd : public SyncPairTest {
  protected:
    static Kept VersionsIn(const std::string& folder) {
        Kept out;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (!ec && it->is_regular_file()) {
                out.push_back(std::filesystem::relative(it->path(), folder).parent_path().string() +
                              "|" + Content(it->path().string()).value_or("?"));
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    Kept ServerVersions() const { return VersionsIn(dir_ / "Versions/Alpha"); }
    Kept FirstVersions() const { return VersionsIn(client_.Dir() / "Versions/Alpha"); }
    Kept SecondVersions() const { return VersionsIn(second_.Dir() / "Versions/Alpha"); }
    Tree SecondTree() const { return Files(second_.Root(), false); }
    // A conflict copy's name holds the time it was made: shown without it.
    static Tree Plain(const Tree& tree) {
        static const std::regex stamp(R"( \(conflict [^)]*\))");
        Tree out;
        for (const auto& [path, content] : tree) {
            out[std::regex_replace(path, stamp, " (conflict)")] = content;
        }
        return out;
    }
    static Kept Plain(Kept kept) {
        static const std::regex stamp(R"(~[0-9_-]+)");
        for (std::string& k : kept) {
            k = std::regex_replace(k, stamp, "");
        }
        std::sort(kept.begin(), kept.end());
        return kept;
    }
    std::string SecondRoot() const { return second_.Root(); }

    int RunSecond() {
        const int code = second_.RunOnce();
        secondLog_ += second_.Log();
        return code;
    }
    // A round: the server sees what changed on its disk, the first client, the server again, the
    // second client.
    void Round() {
        ASSERT_TRUE(Rescan());
        EXPECT_EQ(RunClient(), 0) << CurrentClientLog();
        ASSERT_TRUE(Rescan());
        EXPECT_EQ(RunSecond(), 0) << second_.Log();
    }

    static void Sh(const std::string& command) {
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // Puts content with the time t at path the way the user's tool does.
    enum class Tool { Move, CopyWithTime, Unpack };
    void Replace(Tool tool, const std::string& path, const std::string& content,
                 platform::FileTime t) {
        const std::string name = std::filesystem::path(path).filename().string();
        const std::string stage = dir_ / "stage";
        std::filesystem::create_directories(stage);
        Put(stage + "/" + name, content, t);
        const std::string folder = std::filesystem::path(path).parent_path().string();
        switch (tool) {
            case Tool::Move:
                Sh("mv -f '" + stage + "/" + name + "' '" + path + "'");
                break;
            case Tool::CopyWithTime:
                Sh("cp -p '" + stage + "/" + name + "' '" + path + "'");
                break;
            case Tool::Unpack:
                Sh("tar -C '" + stage + "' -cf '" + stage + "/x.tar' '" + name + "' && tar -C '" +
                   folder + "' -xf '" + stage + "/x.tar'");
                break;
        }
        std::filesystem::remove_all(stage);
    }

    ClientProcess second_{ClientAccount{port_, kGlobalKey, kProjectName, "ann", "ann-pw"}};
    std::string secondLog_;
};

// One row per file. Where the older copy is put (here: on the first workstation, else on the
// server), with which tool, and whether the other side changes the file too (to a newer time)
// before the cycle: then both changed, the newer copy wins and the other is a version with the
// conflict Warning.
TEST_F(ConvergenceEndToEnd, AFileReplacedByAnOlderOneWinsOnTheSideThatChangedIt) {
    struct Row {
        const char* file;
        bool onClient;
        Tool tool;
        bool race;
    };
    const Row rows[] = {
        {"c-mv.txt", true, Tool::Move, false},
        {"c-cp.txt", true, Tool::CopyWithTime, false},
        {"c-tar.txt", true, Tool::Unpack, false},
        {"c-mv-race.txt", true, Tool::Move, true},
        {"c-cp-race.txt", true, Tool::CopyWithTime, true},
        {"c-tar-race.txt", true, Tool::Unpack, true},
        {"s-mv.txt", false, Tool::Move, false},
        {"s-cp.txt", false, Tool::CopyWithTime, false},
        {"s-tar.txt", false, Tool::Unpack, false},
        {"s-mv-race.txt", false, Tool::Move, true},
        {"s-cp-race.txt", false, Tool::CopyWithTime, true},
        {"s-tar-race.txt", false, Tool::Unpack, true},
    };
    for (const Row& r : rows) {
        PutServer(std::string("Docs/") + r.file, std::string("synced ") + r.file, kSynced);
    }
    ASSERT_TRUE(StartPair());
    ASSERT_EQ(RunClient(), 0) << CurrentClientLog();
    ASSERT_EQ(RunSecond(), 0) << second_.Log();
    const Tree before = ServerTree();
    ASSERT_EQ(ClientTree(), before);
    ASSERT_EQ(SecondTree(), before);

    Tree expected = before;
    Kept serverKept, firstKept, secondKept;
    for (const Row& r : rows) {
        const std::string rel = std::string("Docs/") + r.file;
        const std::string older = std::string("older ") + r.file;
        const std::string edit = std::string("newer edit ") + r.file;
        const std::string synced = std::string("synced ") + r.file;
        const std::string here = (r.onClient ? ClientRoot() : ServerRoot()) + "/" + rel;
        Replace(r.tool, here, older, kT0);
        if (r.onClient && r.race) {
            PutServer(rel, edit, kSynced + kHour);
            expected[rel] = edit;  // the server's newer edit wins; the older copy is kept here
            firstKept.push_back("Docs|" + older);
        } else if (r.onClient) {
            expected[rel] = older;
            serverKept.push_back("Docs|" + synced);
        } else if (r.race) {
            PutClient(rel, edit, kSynced + kHour);
            expected[rel] = edit;  // the local newer edit wins; the server keeps its older copy
            serverKept.push_back("Docs|" + older);
        } else {
            expected[rel] = older;
            firstKept.push_back("Docs|" + synced);
        }
        secondKept.push_back("Docs|" + synced);
    }
    GiveToServer();
    ASSERT_NO_FATAL_FAILURE(Round());
    ASSERT_NO_FATAL_FAILURE(Round());  // and nothing moves any more

    EXPECT_EQ(ServerTree(), expected);
    EXPECT_EQ(ClientTree(), expected);
    EXPECT_EQ(SecondTree(), expected);
    std::sort(serverKept.begin(), serverKept.end());
    std::sort(firstKept.begin(), firstKept.end());
    std::sort(secondKept.begin(), secondKept.end());
    EXPECT_EQ(ServerVersions(), serverKept);
    EXPECT_EQ(FirstVersions(), firstKept);
    EXPECT_EQ(SecondVersions(), secondKept);
    for (const Row& r : rows) {
        const std::string rel = std::string("Docs/") + r.file;
        const platform::FileTime t = r.race ? kSynced + kHour : kT0;
        EXPECT_EQ(platform::fs::GetLastWriteTime(ServerRoot() + "/" + rel), t) << r.file;
        EXPECT_EQ(platform::fs::GetLastWriteTime(ClientRoot() + "/" + rel), t) << r.file;
        EXPECT_EQ(platform::fs::GetLastWriteTime(SecondRoot() + "/" + rel), t) << r.file;
        const int conflicts = Count(ClientLog(), std::string("conflict: file Docs\\") + r.file);
        EXPECT_EQ(conflicts, r.race ? 1 : 0) << r.file;
    }
    EXPECT_EQ(Count(secondLog_, "conflict: file"), 0) << secondLog_;
}

// Rows of paths that change shape: a folder that became a file (here, or on the server), with
// the folder empty by then or still holding files the other side does not know; a link here in
// place of a file the server has, new or replacing the synchronised file.
TEST_F(ConvergenceEndToEnd, AFileAndAFolderOfOneNameAndLinksHereConverge) {
    PutServer("here-empty/x", "x1", kSynced);
    PutServer("here-full/x", "x2", kSynced);
    PutServer("there-empty/x", "x3", kSynced);
    PutServer("there-full/x", "x4", kSynced);
    PutServer("link-new.txt", "the server's", kSynced);
    PutServer("link-over.txt", "synced", kSynced);
    ASSERT_TRUE(StartPair());
    ASSERT_EQ(RunClient(), 0) << CurrentClientLog();
    ASSERT_EQ(RunSecond(), 0) << second_.Log();
    ASSERT_EQ(ClientTree(), ServerTree());
    ASSERT_EQ(SecondTree(), ServerTree());

    namespace fs = std::filesystem;
    // Here, a folder became a file; for here-full the server meanwhile got a file in it.
    fs::remove_all(ClientRoot() + "/here-empty");
    PutClient("here-empty", "now a file here", kSynced + kHour);
    fs::remove_all(ClientRoot() + "/here-full");
    PutClient("here-full", "now a file here too", kSynced + kHour);
    PutServer("here-full/y", "new on the server", kSynced + kHour);
    // On the server, a folder became a file; for there-full this workstation meanwhile put a
    // file into it.
    fs::remove_all(ServerRoot() + "/there-empty");
    PutServer("there-empty", "now a file there", kSynced + kHour);
    fs::remove_all(ServerRoot() + "/there-full");
    PutServer("there-full", "now a file there too", kSynced + kHour);
    PutClient("there-full/new.txt", "new here", kSynced + kHour);
    // Links here, never followed nor replaced.
    Put(dir_ / "outside/target.txt", "outside the root", kSynced);
    fs::create_symlink(dir_ / "outside/target.txt", ClientRoot() + "/link-new.txt.tmp");
    fs::remove(ClientRoot() + "/link-new.txt");
    fs::rename(ClientRoot() + "/link-new.txt.tmp", ClientRoot() + "/link-new.txt");
    fs::remove(ClientRoot() + "/link-over.txt");
    fs::create_symlink(dir_ / "outside/target.txt", ClientRoot() + "/link-over.txt");
    GiveToServer();

    ASSERT_NO_FATAL_FAILURE(Round());
    ASSERT_NO_FATAL_FAILURE(Round());
    const Tree expected{
        {"here-empty", "now a file here"},
        {"here-full/y", "new on the server"},
        {"here-full (conflict)", "now a file here too"},
        {"there-empty", "now a file there"},
        {"there-full/new.txt", "new here"},
        {"there-full (conflict)", "now a file there too"},
        {"link-new.txt", "the server's"},
        {"link-over.txt", "synced"},
    };
    EXPECT_EQ(Plain(ServerTree()), expected);
    // Here the links stay links (the tree lists regular files only) and their target is as it was.
    Tree here = expected;
    here.erase("link-new.txt");
    here.erase("link-over.txt");
    Tree client = Plain(ClientTree());
    std::erase_if(client, [](const auto& entry) { return entry.first.starts_with(".."); });
    EXPECT_EQ(client, here);
    EXPECT_EQ(Plain(SecondTree()), expected);
    EXPECT_TRUE(fs::is_symlink(ClientRoot() + "/link-new.txt"));
    EXPECT_TRUE(fs::is_symlink(ClientRoot() + "/link-over.txt"));
    EXPECT_EQ(Content(dir_ / "outside/target.txt"), "outside the root");
    // What each side replaced or removed is kept.
    EXPECT_EQ(Plain(ServerVersions()),
              (Kept{"here-empty|x1", "here-full|x2", "|now a file there too"}));
    EXPECT_EQ(Plain(FirstVersions()), (Kept{"there-empty|x3", "there-full|x4"}));
    EXPECT_EQ(Plain(SecondVersions()),
              (Kept{"here-empty|x1", "here-full|x2", "there-empty|x3", "there-full|x4"}));
    // One Warning per link and cycle, and the conflicts named where they were made.
    EXPECT_EQ(Count(ClientLog(), "RootFolder\\link-new.txt is a symbolic link here"), 2);
    EXPECT_EQ(Count(ClientLog(), "RootFolder\\link-over.txt is a symbolic link here"), 2);
    EXPECT_EQ(Count(ClientLog(), "conflict: the server has a folder here-full"), 1);
    EXPECT_EQ(Count(ClientLog(), "conflict: file RootFolder\\there-full on the server"), 1);
}

// A link on the server in the path of an upload: the server refuses at once with a Warning
// that names the path once, the client says why the file stays local in each cycle and goes on
// with the others, and nothing outside the root is written.
TEST_F(ConvergenceEndToEnd, AnUploadIntoALinkOnTheServerIsRefusedAndTheRestGoesOn) {
    namespace fs = std::filesystem;
    fs::create_directories(dir_ / "elsewhere");
    fs::create_directories(ServerRoot());
    fs::create_directory_symlink(dir_ / "elsewhere", ServerRoot() + "/X");
    ASSERT_TRUE(StartPair());
    PutClient("X/file.txt", "stays here", kSynced);
    PutClient("other.txt", "travels", kSynced);
    for (int cycle = 0; cycle < 2; ++cycle) {
        EXPECT_EQ(RunClient(), 1) << CurrentClientLog();
    }
    EXPECT_EQ(ServerFile("other.txt"), "travels");
    EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
    EXPECT_TRUE(fs::is_symlink(ServerRoot() + "/X"));
    EXPECT_EQ(ClientFile("X/file.txt"), "stays here");
    EXPECT_EQ(Count(ServerLog(), "upload of X\\file.txt refused, its path meets a symbolic link"),
              1);
    EXPECT_EQ(Count(ClientLog(), "Warning: file X\\file.txt could not be sent to server"), 2);
    EXPECT_EQ(Count(ClientLog(), "no answer from server"), 0);
}

// A writer that edits, creates, renames over (with an older time) and deletes files on one side
// while cycles run back to back; its contents are unique, so that each copy found anywhere says
// where it came from. After it stops, two rounds: every side holds the writer's last content of
// every file, and every copy found in a versions folder is one the writer made.
class RacingWriter {
  public:
    RacingWriter(std::string root, std::string stage, int files, unsigned seed)
        : root_(std::move(root)), stage_(std::move(stage)), files_(files), rng_(seed) {
        std::filesystem::create_directories(stage_);
    }
    void Start() {
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                Step();
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        });
    }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    // The last content of every file the writer left.
    SyncPairTest::Tree Model() const { return model_; }
    const std::set<std::string>& Written() const { return written_; }
    int Steps() const { return steps_; }

  private:
    void Step() {
        namespace fs = std::filesystem;
        const int n = static_cast<int>(rng_() % static_cast<unsigned>(files_));
        const std::string rel = (n % 3 == 0 ? "w/" : "") + ("f" + std::to_string(n) + ".txt");
        const std::string path = root_ + "/" + rel;
        const std::string content = "w" + std::to_string(++steps_) + " " + rel;
        std::error_code ec;
        fs::create_directories(fs::path(path).parent_path(), ec);
        switch (rng_() % 4) {
            case 0:  // edit in place (or create)
            case 1: {
                std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
                break;
            }
            case 2: {  // put over it by rename, with a time hours older than now
                const std::string staged = stage_ + "/s";
                std::ofstream(staged, std::ios::binary | std::ios::trunc) << content;
                platform::fs::SetLastWriteTime(
                    staged, platform::NowFileTime() - (1 + steps_ % 50) * kHour - steps_);
                fs::rename(staged, path, ec);
                break;
            }
            default:
                fs::remove(path, ec);
                model_.erase(rel);
                return;
        }
        model_[rel] = content;
        written_.insert(content);
    }

    std::string root_, stage_;
    int files_;
    std::mt19937 rng_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    SyncPairTest::Tree model_;
    std::set<std::string> written_;
    int steps_ = 0;
};

class RacingWriterEndToEnd : public ConvergenceEndToEnd {
  protected:
    void Race(bool onServer, int files, int cycles) {
        ASSERT_TRUE(StartPair());
        RacingWriter writer(onServer ? ServerRoot() : ClientRoot(), dir_ / "stage", files, 7);
        writer.Start();
        for (int i = 0; i < cycles; ++i) {
            if (onServer) {
                GiveToServer();
                ASSERT_TRUE(Rescan());
            }
            RunClient();  // a cycle may fail while the writer pulls files away under it
        }
        writer.Stop();
        GiveToServer();
        ASSERT_NO_FATAL_FAILURE(Round());
        ASSERT_NO_FATAL_FAILURE(Round());
        const Tree model = writer.Model();
        EXPECT_EQ(ServerTree(), model);
        EXPECT_EQ(ClientTree(), model);
        EXPECT_EQ(SecondTree(), model);
        for (const Kept& kept : {ServerVersions(), FirstVersions(), SecondVersions()}) {
            for (const std::string& k : kept) {
                // An edit in place empties the file for a moment: a copy taken then is empty.
                const std::string content = k.substr(k.find('|') + 1);
                EXPECT_TRUE(content.empty() || writer.Written().count(content) == 1) << k;
            }
        }
        EXPECT_GT(writer.Steps(), cycles);
    }
};

TEST_F(RacingWriterEndToEnd, EveryFileEndsWithTheWritersLastContentWhenItWritesHere) {
    Race(false, 12, 8);
}

TEST_F(RacingWriterEndToEnd, EveryFileEndsWithTheWritersLastContentWhenItWritesOnTheServer) {
    Race(true, 12, 6);
}

// The same for longer, with more files; run with QB_SLOW_TESTS=1.
TEST_F(RacingWriterEndToEnd, SlowRaceOfManyCyclesWithTheWriterHere) {
    if (std::getenv("QB_SLOW_TESTS") == nullptr) {
        GTEST_SKIP() << "set QB_SLOW_TESTS=1 to run";
    }
    Race(false, 60, 80);
}

TEST_F(RacingWriterEndToEnd, SlowRaceOfManyCyclesWithTheWriterOnTheServer) {
    if (std::getenv("QB_SLOW_TESTS") == nullptr) {
        GTEST_SKIP() << "set QB_SLOW_TESTS=1 to run";
    }
    Race(true, 60, 40);
}

}  // namespace
}  // namespace quillbox::test
