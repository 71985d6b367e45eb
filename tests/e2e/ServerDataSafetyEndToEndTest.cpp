// What the server does for the safety of the users' files, shown with the real server and the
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

class ServerDataSafety;

struct Case {
    const char* name;
    bool dropRoot = false;   // the server must not read everything (runs as nobody under root)
    bool smallDisk = false;  // the project root on a file system of 1 MiB
    std::function<void(ServerDataSafety&)> layout;   // both trees, before the server starts
    std::function<void(ServerDataSafety&)> between;  // after the first cycle
    SyncPairTest::Tree serverAfter, clientAfter;     // the synchronised files at the end
    std::function<void(ServerDataSafety&, int first, int second)> check;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class ServerDataSafety : public SyncPairTest, public ::testing::WithParamInterface<Case> {
  public:
    void TearDown() override {
        SyncPairTest::TearDown();
        if (mounted_) {
            ::umount2(ServerRoot().c_str(), MNT_DETACH);
        }
    }

    bool MountSmallDisk() {
        std::filesystem::create_directories(ServerRoot());
        if (::geteuid() != 0 ||
            ::mount("tmpfs", ServerRoot().c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0) {
            return false;
        }
        mounted_ = true;
        PutServer("~RootRights.xml", StaffRightsXml(true, true));
        return true;
    }

    static void SetMode(const std::string& path, unsigned mode) { ::chmod(path.c_str(), mode); }

    bool ServerListsEventually(const std::string& name) {
        return test::Eventually([&] {
            return dir_.Read("Config/Scanresult_Alpha_ann.xml").find(name) != std::string::npos;
        });
    }

  private:
    bool mounted_ = false;
};

const std::string kLongName = std::string(236, 'n') + ".txt";
const std::string kAdminRights =
    "<?xml version=\"1.0\"?><UserRights><Group1><Groupname>staff</Groupname><Visible>yes"
    "</Visible><Write>no</Write></Group1><!-- set by hand --></UserRights>";
const std::string kBig = SyncPairTest::RandomBytes(2 << 20, 8);

const Case kCases[] = {
    {
        .name = "AServerFolderThatCannotBeListedKeepsTheClientsCopies",
        .dropRoot = true,
        .layout =
            [](ServerDataSafety& t) {
                t.PutServer("Docs/a.txt", "a", kT0);
                t.PutServer("Docs/Sub/b.txt", "b", kT0);
                t.PutServer("h.txt", "h1", kT0);
            },
        .between =
            [](ServerDataSafety& t) {
                ServerDataSafety::SetMode(t.ServerRoot() + "/Docs", 0);
                t.PutServer("h.txt", "h2", kT0 + kHour);  // a healthy change still travels
                ASSERT_TRUE(t.Rescan());
            },
        .serverAfter = {{"Docs/a.txt", "a"}, {"Docs/Sub/b.txt", "b"}, {"h.txt", "h2"}},
        .clientAfter = {{"Docs/a.txt", "a"}, {"Docs/Sub/b.txt", "b"}, {"h.txt", "h2"}},
        .check =
            [](ServerDataSafety& t, int first, int second) {
                EXPECT_EQ(first, 0);
                EXPECT_EQ(second, 0);
                EXPECT_NE(t.Logbook().find("folder 'Docs' cannot be listed"), std::string::npos);
                EXPECT_EQ(t.ClientLog().find("deleted local file"), std::string::npos);
                // Readable again: the next cycles go on as before.
                ServerDataSafety::SetMode(t.ServerRoot() + "/Docs", 0755);
                t.PutClient("Docs/Sub/b.txt", "b2", kT0 + 2 * kHour);
                ASSERT_TRUE(t.Rescan());
                EXPECT_EQ(t.RunClient(), 0);
                EXPECT_EQ(t.ServerFile("Docs/Sub/b.txt"), "b2");
            },
    },
    {
        .name = "LeftoversOfUploadsAreRemovedAtStartAndNeverTravel",
        .layout =
            [](ServerDataSafety& t) {
                t.PutServer("a.txt", "a", kT0);
                t.PutServer("Docs/d.txt", "d", kT0);
                t.PutServer("~upload_3.tmp", "cut short by a crash");
                t.PutServer("Docs/~upload_9.tmp.part", "cut shorter");
            },
        .between = [](ServerDataSafety&) {},
        .serverAfter = {{"a.txt", "a"}, {"Docs/d.txt", "d"}},
        .clientAfter = {{"a.txt", "a"}, {"Docs/d.txt", "d"}},
        .check =
            [](ServerDataSafety& t, int first, int second) {
                EXPECT_EQ(first, 0);
                EXPECT_EQ(second, 0);
                EXPECT_EQ(t.ServerSystemFiles(), SyncPairTest::Tree{});
                EXPECT_EQ(t.ClientSystemFiles(), SyncPairTest::Tree{});
            },
    },
    {
        .name = "RightsSetByAnAdministratorBelowTheFirstLevelStayAndDenyWriting",
        .layout =
            [](ServerDataSafety& t) {
                t.PutServer("A/B/x.txt", "x", kT0);
                t.PutServer("~A.xml", StaffRightsXml(true, true));
                // Writing B's rights into A makes A newer than B.
                t.PutServer("A/~B.xml", kAdminRights);
            },
        .between =
            [](ServerDataSafety& t) {
                t.PutClient("A/B/x.txt", "x changed locally", kT0 + kHour);
                t.PutClient("A/B/new.txt", "new locally", kT0 + kHour);
                ASSERT_TRUE(t.Rescan());
                ASSERT_TRUE(t.Rescan());
            },
        .serverAfter = {{"A/B/x.txt", "x"}},
        .clientAfter = {{"A/B/x.txt", "x changed locally"}, {"A/B/new.txt", "new locally"}},
        .check =
            [](ServerDataSafety& t, int first, int) {
                EXPECT_EQ(first, 0);
                EXPECT_EQ(t.ServerFile("A/~B.xml"), kAdminRights);
                EXPECT_NE(t.ClientLog().find("no write access on server for A\\B\\x.txt"),
                          std::string::npos);
            },
    },
    {
        // Left out of the old wire's results only (its Warning), it travels over the own
        // protocol's UTF-8 names.
        .name = "ANameTooLongForTheOldWireTravelsOverTheOwnProtocol",
        .layout =
            [](ServerDataSafety& t) {
                t.PutServer(kLongName, "long", kT0);
                t.PutServer("h.txt", "h", kT0);
            },
        // The server's watcher lists the file placed on its disk before the second cycle.
        .between =
            [](ServerDataSafety& t) {
                t.PutServer("h2.txt", "h2", kT0);
                EXPECT_TRUE(t.ServerListsEventually("h2.txt"));
            },
        .serverAfter = {{kLongName, "long"}, {"h.txt", "h"}, {"h2.txt", "h2"}},
        .clientAfter = {{kLongName, "long"}, {"h.txt", "h"}, {"h2.txt", "h2"}},
        .check =
            [](ServerDataSafety& t, int first, int second) {
                EXPECT_EQ(first, 0);
                EXPECT_EQ(second, 0);
                EXPECT_EQ(SyncPairTest::Count(t.Logbook(), "its name cannot travel"), 1);
                EXPECT_EQ(t.ClientLog().find("too long"), std::string::npos);
            },
    },
    {
        .name = "AFullDiskFailsTheUploadWithAnErrorAndKeepsEverything",
        .smallDisk = true,
        .layout =
            [](ServerDataSafety& t) {
                t.PutServer("old.txt", "old", kT0);
                t.PutClient("big.bin", kBig, kT0);
            },
        .between = [](ServerDataSafety&) {},
        .serverAfter = {{"old.txt", "old"}},
        .clientAfter = {{"big.bin", SyncPairTest::Shown(kBig)}, {"old.txt", "old"}},
        .check =
            [](ServerDataSafety& t, int first, int second) {
                EXPECT_EQ(first, 1);
                EXPECT_EQ(second, 1);
                EXPECT_NE(t.Logbook().find("Error: Project Alpha: file RootFolder\\big.bin from "
                                           "user ann could not be stored: no space left"),
                          std::string::npos);
                EXPECT_NE(t.ClientLog().find("transmission of file failed : RootFolder\\big.bin"),
                          std::string::npos);
                EXPECT_EQ(t.ClientLog().find("transmission of file done : RootFolder\\big.bin"),
                          std::string::npos);
                EXPECT_EQ(t.ServerSystemFiles(), SyncPairTest::Tree{});
            },
    },
    {
        .name = "AFolderMadeByAnUploadTakesItsNextFiles",
        .layout =
            [](ServerDataSafety& t) {
                t.PutServer("~N.xml", StaffRightsXml(true, true));
                t.PutServer("N/keep.txt", "k", kT0);
                t.PutClient("N/M/a.txt", "a", kT0);
                t.PutClient("N/M/b.txt", "b", kT0);
                t.PutClient("N/M/L/c.txt", "c", kT0);
            },
        .between = [](ServerDataSafety&) {},
        .serverAfter =
            {{"N/keep.txt", "k"}, {"N/M/a.txt", "a"}, {"N/M/b.txt", "b"}, {"N/M/L/c.txt", "c"}},
        .clientAfter =
            {{"N/keep.txt", "k"}, {"N/M/a.txt", "a"}, {"N/M/b.txt", "b"}, {"N/M/L/c.txt", "c"}},
        .check =
            [](ServerDataSafety&, int first, int second) {
                EXPECT_EQ(first, 0);
                EXPECT_EQ(second, 0);
            },
    },
};

TEST_P(ServerDataSafety, BothTreesAfterTwoCycles) {
    const Case& c = GetParam();
    if (c.smallDisk && !MountSmallDisk()) {
        GTEST_SKIP() << "a small file system needs root and mount";
    }
    c.layout(*this);
    if (!StartPair(c.dropRoot)) {
        GTEST_SKIP() << "the server cannot run without root's rights here";
    }
    const int first = RunClient();
    c.between(*this);
    const int second = RunClient();
    EXPECT_EQ(ServerTree(), c.serverAfter);
    EXPECT_EQ(ClientTree(), c.clientAfter);
    c.check(*this, first, second);
    if (HasFailure()) {
        ADD_FAILURE() << "client:\n" << ClientLog() << "\nserver:\n" << ServerLog();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerDataSafety, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quillbox::test
