// The real server watching its project's tree: edits, renames, deletions and rights changes on
// its disk and through a client's uploads and deletions reach the users' results without a full
// walk, and those results are byte for byte the ones the full walk of a restart writes. Beyond
// the watch limit the server says so once and walks in full.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <functional>

#include "RealServerTest.h"
#include "common/crypto/Credentials.h"
#include "platform/FileSystem.h"
#include "support/Occurrences.h"

namespace quillbox {
namespace {

namespace fs = std::filesystem;

constexpr platform::FileTime kT0 = 133000000000000000ULL;

std::string Rights(bool staffSees, bool viewersSee) {
    const auto group = [](int n, const char* name, bool visible) {
        const std::string tag = "Group" + std::to_string(n);
        return "<" + tag + "><Groupname>" + name + "</Groupname><Visible>" +
               (visible ? "true" : "false") + "</Visible><Write>true</Write></" + tag + ">";
    };
    return "<?xml version='1.0' encoding='UTF-8' ?><UserRights>" + group(1, "staff", staffSees) +
           group(2, "viewers", viewersSee) + "</UserRights>";
}

// bob (viewers) first, ann (staff) last: ann's result is written last.
std::string TwoUsers() {
    const auto user = [](int n, const char* name, const char* group) {
        const std::string tag = "User" + std::to_string(n);
        return "<" + tag + "><Username>" + name + "</Username><Realname>R</Realname><Password>" +
               HashPassword(std::string(name) + "-pw") +
               "</Password><Useremail>u@example.org</Useremail><Group1>" + group + "</Group1></" +
               tag + ">";
    };
    return "<Project1><Projectname>Alpha</Projectname><Rootpath>./Rootfolder/Alpha</Rootpath>"
           "<Group1><Groupname>staff</Groupname></Group1><Group2><Groupname>viewers</Groupname>"
           "</Group2>" +
           user(1, "bob", "viewers") + user(2, "ann", "staff") + "</Project1>";
}

class WatchedTree;

struct Case {
    const char* name;
    std::function<void(WatchedTree&)> change;
    const char* annShows = nullptr;  // in ann's result afterwards
    const char* annLacks = nullptr;  // no longer in ann's result
    const char* bobShows = nullptr;  // in bob's result afterwards
    bool throughServer = false;      // a log-out asks for the update
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class WatchedTree : public test::RealServerTest {
  public:
    void Put(const std::string& rel, const std::string& content) {
        const std::string path = dir_.Write("Rootfolder/Alpha/" + rel, content);
        platform::fs::SetLastWriteTime(path, kT0);
    }
    std::string Root(const std::string& rel) const { return dir_ / ("Rootfolder/Alpha/" + rel); }
    std::string Outside(const std::string& rel) const { return dir_ / ("outside/" + rel); }
    void WriteOutside(const std::string& rel) { dir_.Write("outside/" + rel, rel); }
    void WriteClient(const std::string& rel, const std::string& content) {
        dir_.Write("client/" + rel, content);
    }
    std::unique_ptr<protocol::ClientSession> Ann() {
        auto s = Session();
        EXPECT_TRUE(s->ConnectAndLogin("Alpha", "ann", "ann-pw", "ws"));
        return s;
    }

  protected:
    void SetUp() override {
        Put("~RootRights.xml", Rights(true, false));
        Put("r.txt", "root file");
        Put("~Docs.xml", Rights(true, false));
        Put("Docs/c.txt", "cccc");
        Put("Docs/~Deep.xml", Rights(true, false));
        Put("Docs/Deep/d.txt", "deep");
        Put("~Hidden.xml", Rights(false, false));
        Put("Hidden/h.txt", "hidden");
    }

    void Start(const std::string& more = "") {
        // No periodic scans: a full walk can only come from the start or a fallback.
        StartServer(
            Config("<ActivateUserPrivileges>TRUE</ActivateUserPrivileges><LogLevel>Info"
                   "</LogLevel><ScanIntervallProjects>600</ScanIntervallProjects>"
                   "<ScanIntervallUserrights>600</ScanIntervallUserrights>" +
                       more,
                   TwoUsers()));
        ASSERT_TRUE(Eventually([&] { return Scans() == 1 && Walked() == 1; }));
    }

    std::string Result(const std::string& user) const {
        return dir_.Read("Config/Scanresult_Alpha_" + user + ".xml");
    }
    int Count(const std::string& text) const {
        return quillbox::test::Occurrences(dir_.Read("stderr.txt"), text);
    }
    int Scans() const { return Count("project 'Alpha' starts scanning project"); }
    int Walked() const { return Count("project 'Alpha' scan successful"); }

    // Waits until a marker written after everything before it shows in the last result.
    bool Settled() {
        const std::string name = "marker" + std::to_string(++markers_) + ".txt";
        Put(name, "m");
        return Eventually([&] { return Result("ann").find(name) != std::string::npos; });
    }

    int markers_ = 0;
};

class WatchedServer : public WatchedTree, public ::testing::WithParamInterface<Case> {};

const Case kCases[] = {
    {.name = "AFileWrittenOnTheServersDisk",
     .change = [](WatchedTree& t) { t.Put("Docs/new.txt", "new"); },
     .annShows = "<Filename>new.txt</Filename>"},
    {.name = "AFileEditedInPlace",
     .change =
         [](WatchedTree& t) {
             t.Put("Docs/c.txt", "longer than before");
             platform::fs::SetLastWriteTime(t.Root("Docs/c.txt"), kT0 + 77);
         },
     .annShows = "<TimeLow>2602598477</TimeLow>"},
    {.name = "AFileRenamed",
     .change = [](WatchedTree& t) { fs::rename(t.Root("Docs/c.txt"), t.Root("Docs/c2.txt")); },
     .annShows = "<Filename>c2.txt</Filename>",
     .annLacks = "<Filename>c.txt</Filename>"},
    {.name = "AFolderRenamedWithItsRightsFile",
     .change =
         [](WatchedTree& t) {
             fs::rename(t.Root("Docs"), t.Root("Papers"));
             fs::rename(t.Root("~Docs.xml"), t.Root("~Papers.xml"));
         },
     .annShows = "<Foldername>Papers\\Deep</Foldername>",
     .annLacks = "<Foldername>Docs</Foldername>"},
    {.name = "AFolderDeleted",
     .change = [](WatchedTree& t) { fs::remove_all(t.Root("Docs/Deep")); },
     .annLacks = "<Filename>d.txt</Filename>"},
    {.name = "ADeepTreeMovedInWhole",
     .change =
         [](WatchedTree& t) {
             fs::create_directories(t.Outside("In/A/B"));
             t.WriteOutside("In/A/B/f.txt");
             t.WriteOutside("In/g.txt");
             fs::rename(t.Outside("In"), t.Root("Docs/In"));
         },
     .annShows = "<Foldername>Docs\\In\\A\\B</Foldername>"},
    {.name = "ARightsFileChanged",
     .change = [](WatchedTree& t) { t.Put("~Docs.xml", Rights(true, true)); },
     .bobShows = "<Filename>c.txt</Filename>"},
    {.name = "AnUploadThroughTheServer",
     .change =
         [](WatchedTree& t) {
             t.WriteClient("Docs/up.txt", "uploaded");
             auto s = t.Ann();
             EXPECT_TRUE(s->UploadFile("Docs", "up.txt", kT0 + 5, 8));
             EXPECT_TRUE(s->Logout());
         },
     .annShows = "<Filename>up.txt</Filename>",
     .throughServer = true},
    {.name = "ADeletionThroughTheServer",
     .change =
         [](WatchedTree& t) {
             auto s = t.Ann();
             EXPECT_TRUE(s->DeleteServerFile("Docs", "c.txt"));
             EXPECT_TRUE(s->Logout());
         },
     .annLacks = "<Filename>c.txt</Filename>",
     .throughServer = true},
};

TEST_P(WatchedServer, TheUpdateWithoutAWalkWritesWhatAFullWalkWrites) {
    const Case& c = GetParam();
    Start();
    c.change(*this);
    ASSERT_TRUE(Settled());
    // No full walk: only a log-out's request for the update is logged like a scan.
    const int expected = c.throughServer ? 2 : 1;
    EXPECT_TRUE(Eventually([&] { return Walked() >= expected; }));
    const std::string ann = Result("ann"), bob = Result("bob");
    if (c.annShows != nullptr) {
        EXPECT_NE(ann.find(c.annShows), std::string::npos) << ann;
    }
    if (c.annLacks != nullptr) {
        EXPECT_EQ(ann.find(c.annLacks), std::string::npos) << ann;
    }
    if (c.bobShows != nullptr) {
        EXPECT_NE(bob.find(c.bobShows), std::string::npos) << bob;
    }
    EXPECT_EQ(Walked(), expected);

    // The restart walks the tree in full: its results are the same bytes.
    ASSERT_TRUE(server_.Signal(SIGHUP));
    const int walked = Walked();
    ASSERT_TRUE(Eventually([&] { return Walked() == walked + 1; }));
    EXPECT_EQ(Result("ann"), ann);
    EXPECT_EQ(Result("bob"), bob);
}

INSTANTIATE_TEST_SUITE_P(Cases, WatchedServer, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(WatchedTree, BeyondTheWatchLimitTheServerSaysSoOnceAndWalksInFull) {
    // The root, Docs, Docs\Deep and Hidden can be watched; a fifth folder cannot.
    Start("<WatchFolderLimit>4</WatchFolderLimit>");
    // Moved in whole: the walk the limit starts at once must find its file already there (a file
    // written after that walk waits for the scan interval).
    WriteOutside("New/n.txt");
    fs::rename(Outside("New"), Root("New"));
    ASSERT_TRUE(FileEventuallyHas(MonthFile("Server Logbook"),
                                  "project 'Alpha': the system's limit of watched folders is "
                                  "reached, changes are no longer watched, the project is walked "
                                  "in full at the scan interval"));
    ASSERT_TRUE(Eventually([&] { return Walked() == 2; }));
    EXPECT_NE(Result("ann").find("<Foldername>New</Foldername>"), std::string::npos);
}

}  // namespace
}  // namespace quillbox
