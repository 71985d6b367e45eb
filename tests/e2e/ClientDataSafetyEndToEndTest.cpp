// What the client does for the safety of the users' files, shown with the real server and the
// real client: a table of cases, each laid out on both sides, synchronised twice with something
// done in between, and both trees compared whole afterwards.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <functional>

#include "SyncPair.h"

namespace quillbox::test {
namespace {

constexpr platform::FileTime kT0 = 133'000'000'000'000'000ULL;  // 2022
constexpr platform::FileTime kHour = 36'000'000'000ULL;

class ClientDataSafety;

struct Case {
    const char* name;
    bool clientAsNobody = false;  // the client must not read everything (nobody under root)
    bool smallDisk = false;       // the client's root on a file system of 1 MiB
    std::function<void(ClientDataSafety&)> layout;   // both trees, before the server starts
    std::function<void(ClientDataSafety&)> between;  // after the first cycle
    SyncPairTest::Tree serverAfter, clientAfter;     // the synchronised files at the end
    // What permissions the case took away, given back before the trees are read.
    std::function<void(ClientDataSafety&)> restore = [](ClientDataSafety&) {};
    std::function<void(ClientDataSafety&, int first, int second)> check;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class ClientDataSafety : public SyncPairTest, public ::testing::WithParamInterface<Case> {
  public:
    void TearDown() override {
        SyncPairTest::TearDown();
        if (mounted_) {
            ::umount2(ClientRoot().c_str(), MNT_DETACH);
        }
    }

    bool MountSmallDisk() {
        if (::geteuid() != 0 ||
            ::mount("tmpfs", ClientRoot().c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0) {
            return false;
        }
        mounted_ = true;
        return true;
    }

    // Under root the client runs as nobody, for whom permissions hold; its folder is given to
    // nobody first (the test, as root, still reads everything).
    int RunClientAs(bool nobody) {
        if (!nobody || ::geteuid() != 0) {
            return RunClient();
        }
        ChownTree(client_.Dir().path());
        ServerProcess process;
        const std::string binary = QB_CLIENT_BINARY;
        if (!process.Start("/usr/bin/setpriv",
                           {"--reuid=65534", "--regid=65534", "--clear-groups", "--", binary,
                            "--headless", "--once", "--workdir", client_.Dir().path()},
                           client_.Dir() / "stderr.txt")) {
            return -1;
        }
        const int code = process.Wait();
        KeepClientLog();
        return code;
    }

    static void SetMode(const std::string& path, unsigned mode) { ::chmod(path.c_str(), mode); }

  private:
    bool mounted_ = false;
};

const std::string kLongName = std::string(236, 'n') + ".txt";
const std::string kBig = SyncPairTest::RandomBytes(2 << 20, 12);

const Case kCases[] = {
    {
        .name = "ALocalFolderThatCannotBeListedIsNeitherDeletedNorWrittenInto",
        .clientAsNobody = true,
        .layout =
            [](ClientDataSafety& t) {
                for (const char* side : {"server", "client"}) {
                    auto put = [&](const char* rel, const char* content) {
                        side[0] == 's' ? t.PutServer(rel, content, kT0)
                                       : t.PutClient(rel, content, kT0);
                    };
                    put("Docs/a.txt", "a");
                    put("Docs/Sub/b.txt", "b");
                    put("h.txt", "h1");
                }
            },
        .between =
            [](ClientDataSafety& t) {
                ClientDataSafety::SetMode(t.ClientRoot() + "/Docs", 0);
                t.PutServer("Docs/a.txt", "a changed on the server", kT0 + kHour);
                t.PutServer("h.txt", "h2", kT0 + kHour);  // a healthy change still travels
                ASSERT_TRUE(t.Rescan());
            },
        .serverAfter = {{"Docs/a.txt", "a changed on the server"},
                        {"Docs/Sub/b.txt", "b"},
                        {"h.txt", "h2"}},
        .clientAfter = {{"Docs/a.txt", "a"}, {"Docs/Sub/b.txt", "b"}, {"h.txt", "h2"}},
        .restore =
            [](ClientDataSafety& t) { ClientDataSafety::SetMode(t.ClientRoot() + "/Docs", 0755); },
        .check =
            [](ClientDataSafety& t, int first, int second) {
                EXPECT_EQ(first, 0);
                EXPECT_EQ(second, 0);
                EXPECT_EQ(SyncPairTest::Count(t.ClientLog(), "folder Docs cannot be read"), 1);
                EXPECT_EQ(t.ClientLog().find("Network: delete file"), std::string::npos);
                EXPECT_EQ(t.ClientLog().find("Network: prepared file Docs\\a.txt"),
                          std::string::npos);
                // Readable again: the change that waited arrives, nothing else moves.
                EXPECT_EQ(t.RunClientAs(true), 0);
                EXPECT_EQ(t.ClientFile("Docs/a.txt"), "a changed on the server");
                EXPECT_EQ(t.ServerFile("Docs/Sub/b.txt"), "b");
                EXPECT_EQ(t.ClientTree(), t.ServerTree());
            },
    },
    {
        .name = "ADeletionDoesNotDestroyANewerEditOnTheOtherSide",
        .layout =
            [](ClientDataSafety& t) {
                for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
                    t.PutServer(name, std::string("first ") + name, kT0);
                }
            },
        .between =
            [](ClientDataSafety& t) {
                // Deleted here, edited on the server since: the edit comes back.
                std::filesystem::remove(t.ClientRoot() + "/a.txt");
                t.PutServer("a.txt", "a edited on the server", kT0 + kHour);
                // Deleted on the server, edited here since: the edit goes back.
                std::filesystem::remove(t.ServerRoot() + "/b.txt");
                t.PutClient("b.txt", "b edited here", kT0 + kHour);
                // Deleted on one side only, unchanged on the other: the deletion travels.
                std::filesystem::remove(t.ClientRoot() + "/c.txt");
                std::filesystem::remove(t.ServerRoot() + "/d.txt");
                ASSERT_TRUE(t.Rescan());
            },
        .serverAfter = {{"a.txt", "a edited on the server"}, {"b.txt", "b edited here"}},
        .clientAfter = {{"a.txt", "a edited on the server"}, {"b.txt", "b edited here"}},
        .check =
            [](ClientDataSafety& t, int first, int second) {
                EXPECT_EQ(first, 0);
                EXPECT_EQ(second, 0);
                EXPECT_NE(t.ClientLog().find("file RootFolder\\a.txt was deleted locally but "
                                             "changed on server, it is downloaded again"),
                          std::string::npos);
                EXPECT_NE(t.ClientLog().find("file RootFolder\\b.txt was deleted on server but "
                                             "changed locally, it is sent to server again"),
                          std::string::npos);
                EXPECT_EQ(t.ClientLog().find("deleted local file RootFolder\\b.txt"),
                          std::string::npos);
                EXPECT_NE(t.ClientLog().find("deleted local file RootFolder\\d.txt"),
                          std::string::npos);
            },
    },
    {
        .name = "RemainsOfAnInterruptedDownloadNeverTravelAndAreRemoved",
        .layout =
            [](ClientDataSafety& t) {
                t.PutServer("a.txt", "a", kT0);
                t.PutClient("~a.txt.part", "cut short by a crash");
                t.PutClient("Docs/~receiving.part", "cut shorter");
                t.PutClient("Docs/mine.txt", "mine", kT0);
                t.PutClient("~$office.docx", "an office program's own");
            },
        .between = [](ClientDataSafety&) {},
        .serverAfter = {{"a.txt", "a"}, {"Docs/mine.txt", "mine"}},
        .clientAfter = {{"a.txt", "a"}, {"Docs/mine.txt", "mine"}},
        .check =
            [](ClientDataSafety& t, int first, int second) {
                EXPECT_EQ(first, 0);
                EXPECT_EQ(second, 0);
                EXPECT_EQ(t.ClientSystemFiles(),
                          (SyncPairTest::Tree{{"~$office.docx", "an office program's own"}}));
                EXPECT_EQ(t.ServerSystemFiles(), SyncPairTest::Tree{});
            },
    },
    {
        // The old wire's 240-byte requests do not limit the own protocol's UTF-8 names.
        .name = "ALocalNameTooLongForTheOldWireTravelsOverTheOwnProtocol",
        .layout =
            [](ClientDataSafety& t) {
                t.PutClient(kLongName, "long", kT0);
                t.PutClient("h.txt", "h", kT0);
            },
        .between = [](ClientDataSafety& t) { t.PutClient("h2.txt", "h2", kT0); },
        .serverAfter = {{kLongName, "long"}, {"h.txt", "h"}, {"h2.txt", "h2"}},
        .clientAfter = {{kLongName, "long"}, {"h.txt", "h"}, {"h2.txt", "h2"}},
        .check =
            [](ClientDataSafety& t, int first, int second) {
                EXPECT_EQ(first, 0);
                EXPECT_EQ(second, 0);
                EXPECT_EQ(
                    SyncPairTest::Count(t.ClientLog(), "cannot be synchronised and is left out"),
                    0);
                EXPECT_EQ(t.ClientLog().find("too long"), std::string::npos);
            },
    },
    {
        .name = "AFileThatCannotBeStoredFailsAloneAndTheNextArrives",
        .clientAsNobody = true,
        .layout =
            [](ClientDataSafety& t) {
                t.PutServer("W/old.txt", "old", kT0);
                t.PutServer("X/x.txt", "x", kT0);
            },
        .between =
            [](ClientDataSafety& t) {
                ClientDataSafety::SetMode(t.ClientRoot() + "/W", 0555);
                t.PutServer("W/new.txt", "new", kT0);
                t.PutServer("X/after.txt", "after", kT0);  // comes after the failing one
                ASSERT_TRUE(t.Rescan());
            },
        .serverAfter = {{"W/old.txt", "old"},
                        {"W/new.txt", "new"},
                        {"X/x.txt", "x"},
                        {"X/after.txt", "after"}},
        .clientAfter = {{"W/old.txt", "old"}, {"X/x.txt", "x"}, {"X/after.txt", "after"}},
        .restore =
            [](ClientDataSafety& t) { ClientDataSafety::SetMode(t.ClientRoot() + "/W", 0755); },
        .check =
            [](ClientDataSafety& t, int first, int second) {
                EXPECT_EQ(first, 0);
                // The cycle tells the truth about the file that could not come.
                EXPECT_EQ(second, 1);
                EXPECT_NE(t.ClientLog().find("file W\\new.txt could not be downloaded"),
                          std::string::npos);
                EXPECT_EQ(t.ClientSystemFiles(), SyncPairTest::Tree{});
                // Writable again: it arrives at the next cycle.
                EXPECT_EQ(t.RunClientAs(true), 0);
                EXPECT_EQ(t.ClientFile("W/new.txt"), "new");
            },
    },
    {
        .name = "AnUnreadableLocalFileFailsAloneAndTheNextIsSent",
        .clientAsNobody = true,
        .layout = [](ClientDataSafety& t) { t.PutServer("s.txt", "s", kT0); },
        .between =
            [](ClientDataSafety& t) {
                // Writable, so no lock, but not readable: it fails when it is packed.
                t.PutClient("a_secret.txt", "nobody may read this", kT0);
                ClientDataSafety::SetMode(t.ClientRoot() + "/a_secret.txt", 0200);
                t.PutClient("b_open.txt", "open", kT0);
            },
        .serverAfter = {{"s.txt", "s"}, {"b_open.txt", "open"}},
        .clientAfter = {{"s.txt", "s"},
                        {"a_secret.txt", "nobody may read this"},
                        {"b_open.txt", "open"}},
        .restore =
            [](ClientDataSafety& t) {
                ClientDataSafety::SetMode(t.ClientRoot() + "/a_secret.txt", 0644);
            },
        .check =
            [](ClientDataSafety& t, int first, int second) {
                EXPECT_EQ(first, 0);
                EXPECT_EQ(second, 1);
                EXPECT_NE(t.ClientLog().find("file RootFolder\\a_secret.txt could not be sent "
                                             "to server (file RootFolder\\a_secret.txt cannot be "
                                             "read, will not be sent to server)"),
                          std::string::npos);
                EXPECT_EQ(t.ServerLog().find("a_secret.txt prepared for RX"), std::string::npos);
            },
    },
    {
        .name = "AFullLocalDiskSaysNoSpaceAndTheSmallFileStillArrives",
        .smallDisk = true,
        .layout =
            [](ClientDataSafety& t) {
                t.PutServer("big.bin", kBig, kT0);
                t.PutServer("h.txt", "h", kT0);
            },
        .between = [](ClientDataSafety&) {},
        .serverAfter = {{"big.bin", SyncPairTest::Shown(kBig)}, {"h.txt", "h"}},
        .clientAfter = {{"h.txt", "h"}},
        .check =
            [](ClientDataSafety& t, int first, int second) {
                EXPECT_EQ(first, 1);
                EXPECT_EQ(second, 1);
                EXPECT_EQ(SyncPairTest::Count(t.ClientLog(),
                                              "Error: no space left for RootFolder\\big.bin"),
                          2);
                EXPECT_EQ(t.ClientLog().find("unable to store received file"), std::string::npos);
                EXPECT_EQ(t.ClientSystemFiles(), SyncPairTest::Tree{});
            },
    },
    {
        .name = "ANewFileInAFolderWithoutWriteStaysLocalAndTheCycleCompletes",
        .layout =
            [](ClientDataSafety& t) {
                t.PutServer("~R.xml", StaffRightsXml(true, false));
                t.PutServer("R/x.txt", "x", kT0);
            },
        .between =
            [](ClientDataSafety& t) {
                t.PutClient("R/new.txt", "new here", kT0);
                t.PutClient("R/Deeper/new2.txt", "new below", kT0);
                t.PutClient("open.txt", "open", kT0);
            },
        .serverAfter = {{"R/x.txt", "x"}, {"open.txt", "open"}},
        .clientAfter = {{"R/x.txt", "x"},
                        {"R/new.txt", "new here"},
                        {"R/Deeper/new2.txt", "new below"},
                        {"open.txt", "open"}},
        .check =
            [](ClientDataSafety& t, int first, int second) {
                EXPECT_EQ(first, 0);
                EXPECT_EQ(second, 0);
                EXPECT_EQ(SyncPairTest::Count(t.ClientLog(),
                                              "no write access on server for "
                                              "R\\new.txt, file will not be sent"),
                          1);
                EXPECT_EQ(t.ClientLog().find("file prepared: R\\new.txt"), std::string::npos);
                EXPECT_EQ(t.ClientLog().find("no answer from server"), std::string::npos);
            },
    },
};

TEST_P(ClientDataSafety, BothTreesAfterTwoCycles) {
    const Case& c = GetParam();
    if (c.smallDisk && !MountSmallDisk()) {
        GTEST_SKIP() << "a small file system needs root and mount";
    }
    if (c.clientAsNobody && ::geteuid() == 0 && !std::filesystem::exists("/usr/bin/setpriv")) {
        GTEST_SKIP() << "the client cannot run without root's rights here";
    }
    c.layout(*this);
    ASSERT_TRUE(StartPair());
    const int first = RunClientAs(c.clientAsNobody);
    c.between(*this);
    const int second = RunClientAs(c.clientAsNobody);
    c.restore(*this);
    EXPECT_EQ(ServerTree(), c.serverAfter);
    EXPECT_EQ(ClientTree(), c.clientAfter);
    c.check(*this, first, second);
    if (HasFailure()) {
        ADD_FAILURE() << "client:\n" << ClientLog() << "\nserver:\n" << ServerLog();
    }
}

class SecondClient : public SyncPairTest {};

TEST_F(SecondClient, DoesNotStartInAFolderWhereAClientRuns) {
    PutServer("a.txt", "a", kT0);
    ASSERT_TRUE(StartPair());
    ServerProcess running;
    ASSERT_TRUE(running.Start(QB_CLIENT_BINARY, {"--headless", "--workdir", client_.Dir().path()},
                              client_.Dir() / "running.txt"));
    ASSERT_TRUE(Eventually([&] { return ClientFile("a.txt").has_value(); }, 30000));

    EXPECT_EQ(RunClient(), 2);
    EXPECT_NE(ClientLog().find("another client (pid " + std::to_string(running.Pid()) +
                               ") runs in this working folder"),
              std::string::npos)
        << ClientLog();

    ASSERT_TRUE(running.Signal(SIGTERM));
    EXPECT_EQ(running.Wait(), 0);
    EXPECT_EQ(RunClient(), 0) << ClientLog();
}

INSTANTIATE_TEST_SUITE_P(Cases, ClientDataSafety, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quillbox::test
