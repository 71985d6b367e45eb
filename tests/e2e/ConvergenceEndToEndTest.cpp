// Every change counts and every tree converges, shown with the real server and two real clients
// of one project: a file replaced by one with an older time (moved, copied with its time,
// unpacked) wins on the side that changed it, alone or racing a change on the other side; each
// row is a file of its own in one tree, and all sides and both versions folders are compared
// before and after.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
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

}  // namespace
}  // namespace quillbox::test
