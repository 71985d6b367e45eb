// Nothing a synchronisation removes is lost, shown with the real server and two real clients
// of the same project: what each side replaces or deletes is found in its versions folder, a
// file changed on both sides is named with where the older copy went, a kept version comes back
// with --restore and travels again, and a file that cannot be kept stays where it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SyncPair.h"

namespace quillbox::test {
namespace {

constexpr platform::FileTime kT0 = 133'000'000'000'000'000ULL;  // 2022
constexpr platform::FileTime kHour = 36'000'000'000ULL;

using Kept = std::vector<std::string>;

class VersionsEndToEnd : public SyncPairTest {
  protected:
    // The folder and content of every version below folder, sorted.
    static Kept VersionsIn(const std::string& folder) {
        std::vector<std::filesystem::path> files;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (!ec && it->is_regular_file()) {
                files.push_back(it->path());
            }
        }
        std::sort(files.begin(), files.end());
        Kept out;
        for (const auto& f : files) {
            out.push_back(std::filesystem::relative(f, folder).parent_path().string() + "|" +
                          Content(f.string()).value_or("?"));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    Kept ServerVersions() const { return VersionsIn(dir_ / "Versions/Alpha"); }
    Kept FirstVersions() const { return VersionsIn(client_.Dir() / "Versions/Alpha"); }
    Kept SecondVersions() const { return VersionsIn(second_.Dir() / "Versions/Alpha"); }

    void PutSecond(const std::string& rel, const std::string& content, platform::FileTime t) {
        Put(second_.Root() + "/" + rel, content, t);
    }
    std::optional<std::string> SecondFile(const std::string& rel) const {
        return Content(second_.Root() + "/" + rel);
    }
    int RunSecond() {
        const int code = second_.RunOnce();
        secondLog_ += second_.Log();
        return code;
    }
    // Both workstations hold what the server holds.
    void SynchroniseBoth() {
        ASSERT_EQ(RunClient(), 0);
        ASSERT_EQ(RunSecond(), 0);
    }
    int RunProgram(const std::vector<std::string>& args, const std::string& out) {
        ServerProcess p;
        if (!p.Start(QB_CLIENT_BINARY, args, out)) {
            return -1;
        }
        return p.Wait();
    }

    ClientProcess second_{ClientAccount{port_, kGlobalKey, kProjectName, "ann", "ann-pw"}};
    std::string secondLog_;
};

TEST_F(VersionsEndToEnd, AFileChangedOnBothSidesKeepsTheLosersContentWhereTheWarningSays) {
    PutServer("Docs/f.txt", "v0", kT0);
    PutServer("g.txt", "g0", kT0);
    ASSERT_TRUE(StartPair());
    SynchroniseBoth();

    // The second workstation's edit reaches the server first; the first one's older edit loses.
    PutClient("Docs/f.txt", "first's edit", kT0 + kHour);
    PutSecond("Docs/f.txt", "second's edit", kT0 + 2 * kHour);
    // For g it is the other way round: the first one's newer edit wins on the server.
    PutClient("g.txt", "first's newer edit", kT0 + 4 * kHour);
    PutSecond("g.txt", "second's edit", kT0 + 3 * kHour);
    ASSERT_EQ(RunSecond(), 0);
    ASSERT_TRUE(Rescan());
    ASSERT_EQ(RunClient(), 0);

    EXPECT_EQ(ClientFile("Docs/f.txt"), "second's edit");
    EXPECT_EQ(ServerFile("g.txt"), "first's newer edit");
    // Replaced here: in the first workstation's versions. Replaced on the server: in its.
    EXPECT_EQ(FirstVersions(), (Kept{"Docs|first's edit"}));
    EXPECT_EQ(ServerVersions(), (Kept{"Docs|v0", "|g0", "|second's edit"}));
    EXPECT_EQ(Count(ClientLog(), "conflict: file Docs\\f.txt was changed here and on the server"),
              1);
    EXPECT_NE(ClientLog().find("the local one, which is kept as"), std::string::npos);
    EXPECT_EQ(Count(ClientLog(), "conflict: file RootFolder\\g.txt"), 1);
    EXPECT_NE(ClientLog().find("the server keeps its older copy in its versions folder"),
              std::string::npos);
    // The user log of the first workstation names both too.
    EXPECT_EQ(Count(client_.Dir().Read(MonthFile("Client User")), "conflict: file"), 2);
}

TEST_F(VersionsEndToEnd, AFileDeletedOnOneWorkstationIsRecoverableOnTheServerAndTheOther) {
    PutServer("Docs/d.txt", "precious", kT0);
    ASSERT_TRUE(StartPair());
    SynchroniseBoth();

    std::filesystem::remove(ClientRoot() + "/Docs/d.txt");  // deleted by mistake
    ASSERT_EQ(RunClient(), 0);
    EXPECT_EQ(ServerFile("Docs/d.txt"), std::nullopt);
    EXPECT_EQ(ServerVersions(), (Kept{"Docs|precious"}));
    ASSERT_TRUE(Rescan());
    ASSERT_EQ(RunSecond(), 0);
    EXPECT_EQ(SecondFile("Docs/d.txt"), std::nullopt);
    EXPECT_EQ(SecondVersions(), (Kept{"Docs|precious"}));

    // Put back on the second workstation, it travels to the server and the first one.
    const std::string path = second_.Root() + "/Docs/d.txt";
    ASSERT_EQ(RunProgram({"--restore", path, "--workdir", second_.Dir().path()},
                         second_.Dir() / "restore.txt"),
              0);
    EXPECT_NE(second_.Dir().Read("restore.txt").find("restored Docs\\d.txt"), std::string::npos);
    EXPECT_EQ(SecondFile("Docs/d.txt"), "precious");
    ASSERT_EQ(RunSecond(), 0);
    EXPECT_EQ(ServerFile("Docs/d.txt"), "precious");
    ASSERT_TRUE(Rescan());
    ASSERT_EQ(RunClient(), 0);
    EXPECT_EQ(ClientFile("Docs/d.txt"), "precious");
}

TEST_F(VersionsEndToEnd, AFileThatCannotBeKeptStaysAndFailsItsStepWhileTheOthersGoOn) {
    PutServer("a.txt", "a0", kT0);
    PutServer("b.txt", "b0", kT0);
    ASSERT_TRUE(StartPair());
    SynchroniseBoth();

    // A file where the second workstation's versions folder must go: nothing can be kept.
    second_.Dir().Write("Versions/Alpha", "in the way");
    PutClient("a.txt", "a1", kT0 + kHour);
    std::filesystem::remove(ClientRoot() + "/b.txt");
    ASSERT_EQ(RunClient(), 0);
    ASSERT_TRUE(Rescan());
    EXPECT_EQ(RunSecond(), 1);             // the cycle counts as failed
    EXPECT_EQ(SecondFile("a.txt"), "a0");  // not replaced: its old content could not be kept
    EXPECT_EQ(SecondFile("b.txt"), "b0");  // not deleted, for the same reason
    EXPECT_NE(secondLog_.find("could not be kept in the versions folder"), std::string::npos);
    EXPECT_NE(secondLog_.find("could not be moved into the versions folder"), std::string::npos);
}

TEST_F(VersionsEndToEnd, VersionsOlderThanTheirLimitAreSweptAtStart) {
    dir_.Write("Versions/Alpha/Docs/old~2020-01-01_00-00-00.txt", "years old");
    dir_.Write("Versions/Alpha/Docs/recent~2099-01-01_00-00-00.txt", "kept");
    PutServer("x.txt", "x", kT0);
    ASSERT_TRUE(StartPair());
    EXPECT_EQ(ServerVersions(), (Kept{"Docs|kept"}));
    second_.Dir().Write("Versions/Alpha/old~2020-01-01_00-00-00.txt", "years old");
    ASSERT_EQ(RunSecond(), 0);
    EXPECT_EQ(SecondVersions(), Kept{});
}

}  // namespace
}  // namespace quillbox::test
