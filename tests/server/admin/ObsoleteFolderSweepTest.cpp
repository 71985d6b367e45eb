// Obsolete-folder housekeeping: entries, the 14-day age, renumbering, and the folders that must
// never be swept.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "server/admin/ObsoleteFolderSweep.h"
#include "support/TempDir.h"
#include "tests/server/SweepTestSupport.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::server {
namespace {

namespace fs = std::filesystem;
using test::LocalTimeAt;

struct ListEntry {
    std::string path, timestamp;
    bool operator==(const ListEntry&) const = default;
};

class SweepTest : public ::testing::Test {
  protected:
    SweepTest() {
        fs::create_directories(config());
        fs::create_directories(rootfolder() + "/P1");
        clock.Set(LocalTimeAt(2026, 3, 1, 9, 30));
    }

    std::string config() const { return dir / "Config"; }
    std::string rootfolder() const { return dir / "Rootfolder"; }
    std::string listPath() const { return config() + "/ObsoleteFolders.xml"; }
    // How the sweep names a candidate: swept folder, "\", entry name.
    std::string candidate(const std::string& name) const { return rootfolder() + "\\" + name; }

    // A former project root: a folder holding a root rights file and some content.
    void Former(const std::string& name) const {
        dir.Write("Rootfolder/" + name + "/~RootRights.xml", "<UserRights/>");
        dir.Write("Rootfolder/" + name + "/sub/file.txt", "data");
    }

    void Sweep(const std::vector<std::string>& roots) {
        ObsoleteFolderSweep(clock, log.Target(), config()).Sweep(*test::Projects(roots));
    }
    void Sweep() { Sweep({rootfolder() + "/P1"}); }

    void WriteList(const std::vector<std::pair<int, ListEntry>>& entries) const {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ObsoleteFolders>";
        for (const auto& [n, e] : entries) {
            const std::string name = "Folder" + std::to_string(n);
            xml += "<" + name + "><Folderpath>" + e.path + "</Folderpath><Timestamp>" +
                   e.timestamp + "</Timestamp></" + name + ">";
        }
        dir.Write("Config/ObsoleteFolders.xml", xml + "</ObsoleteFolders>\n");
    }

    // Every FolderN element up to 9, gaps included, so that a gap shows.
    std::vector<std::pair<int, ListEntry>> ReadList() const {
        XmlConfigDocument doc;
        std::vector<std::pair<int, ListEntry>> out;
        if (!doc.Load(listPath())) {
            return out;
        }
        for (int n = 1; n < 10; ++n) {
            const std::string name = "Folder" + std::to_string(n);
            ListEntry e{doc.GetText({"ObsoleteFolders", name}, "Folderpath"),
                        doc.GetText({"ObsoleteFolders", name}, "Timestamp")};
            if (!e.path.empty() || !e.timestamp.empty()) {
                out.emplace_back(n, e);
            }
        }
        return out;
    }

    std::vector<std::string> Warnings() {
        std::vector<std::string> out;
        for (const auto& e : log.Drain()) {
            if (e.level == kLogWarning) {
                out.push_back(e.text);
            }
        }
        return out;
    }

    quillbox::test::TempDir dir;
    test::FakeClock clock;
    test::LogQueue log;
};

TEST_F(SweepTest, FolderWithoutProjectGetsAnEntryDatedToday) {
    Former("Old");
    Sweep();
    EXPECT_EQ(ReadList(),
              (std::vector<std::pair<int, ListEntry>>{{1, {candidate("Old"), "01.03.26"}}}));
    EXPECT_TRUE(fs::exists(rootfolder() + "/Old/sub/file.txt"));
    // A second sweep the same day finds the entry and keeps it as it is.
    Sweep();
    EXPECT_EQ(ReadList().size(), 1u);
    EXPECT_TRUE(Warnings().empty());
}

struct AgeCase {
    const char* name;
    const char* timestamp;
    platform::LocalTime now;
    bool deleted;
};

void PrintTo(const AgeCase& c, std::ostream* os) {
    *os << c.name;
}

class SweepAgeTest : public SweepTest, public ::testing::WithParamInterface<AgeCase> {};

TEST_P(SweepAgeTest, DeletesOnlyAfterFourteenDaysFromMidnight) {
    const AgeCase& c = GetParam();
    Former("Old");
    WriteList({{1, {candidate("Old"), c.timestamp}}});
    clock.Set(c.now);
    Sweep();
    EXPECT_EQ(fs::exists(rootfolder() + "/Old"), !c.deleted);
    if (c.deleted) {
        EXPECT_TRUE(ReadList().empty());
        EXPECT_EQ(Warnings(), std::vector<std::string>{"Obsolete folder deleted: Foldername"});
        EXPECT_FALSE(fs::exists(config() + "/ObsoleteFoldersNew.xml"));
    } else {
        EXPECT_EQ(ReadList(),
                  (std::vector<std::pair<int, ListEntry>>{{1, {candidate("Old"), c.timestamp}}}));
        EXPECT_TRUE(Warnings().empty());
    }
    EXPECT_TRUE(fs::exists(rootfolder() + "/P1"));
}

INSTANTIATE_TEST_SUITE_P(
    Ages, SweepAgeTest,
    ::testing::Values(
        AgeCase{"Day14Evening", "01.03.26", LocalTimeAt(2026, 3, 14, 23, 59, 59), false},
        AgeCase{"ExactlyFourteenDays", "01.03.26", LocalTimeAt(2026, 3, 15, 0, 0, 0), false},
        AgeCase{"FifteenthDayJustAfterMidnight", "01.03.26", LocalTimeAt(2026, 3, 15, 0, 0, 1),
                true},
        AgeCase{"Day15", "01.03.26", LocalTimeAt(2026, 3, 16, 12, 0, 0), true},
        AgeCase{"AcrossTheYear", "25.12.25", LocalTimeAt(2026, 1, 9, 0, 0, 1), true},
        // Unreadable dates count as today, however late it is.
        AgeCase{"Letters", "ab.cd.ef", LocalTimeAt(2037, 12, 31), false},
        AgeCase{"MonthThirteen", "01.13.20", LocalTimeAt(2037, 12, 31), false},
        AgeCase{"DayZero", "00.01.20", LocalTimeAt(2037, 12, 31), false},
        AgeCase{"TooShort", "1.3", LocalTimeAt(2037, 12, 31), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SweepTest, NewEntryTakesTheNumberWhereTheListEnds) {
    Former("New");
    const ListEntry a{candidate("A"), "01.03.26"}, b{candidate("B"), "01.03.26"},
        d{candidate("D"), "01.03.26"};
    WriteList({{1, a}, {2, b}, {4, d}});
    clock.Set(LocalTimeAt(2026, 3, 2));
    Sweep();
    EXPECT_EQ(ReadList(), (std::vector<std::pair<int, ListEntry>>{
                              {1, a}, {2, b}, {3, {candidate("New"), "02.03.26"}}, {4, d}}));
}

// Keeps the entries of a folder from being removed while it lives: write protection stops a
// normal user, the immutable flag stops root. Blocked() is false where neither can be set.
class DeletionBlock {
  public:
    explicit DeletionBlock(std::string folder) : folder_(std::move(folder)) {
        if (::geteuid() != 0) {
            blocked_ = ::chmod(folder_.c_str(), 0555) == 0;
            return;
        }
        immutable_ = SetImmutable(true);
        blocked_ = immutable_;
    }
    ~DeletionBlock() {
        if (immutable_) {
            SetImmutable(false);
        } else if (blocked_) {
            ::chmod(folder_.c_str(), 0755);
        }
    }
    DeletionBlock(const DeletionBlock&) = delete;
    DeletionBlock& operator=(const DeletionBlock&) = delete;
    bool Blocked() const { return blocked_; }

  private:
    bool SetImmutable(bool on) const {
        const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    std::string folder_;
    bool blocked_ = false;
    bool immutable_ = false;
};

TEST_F(SweepTest, FolderThatCannotBeDeletedLosesItsEntryAndIsLoggedAllTheSame) {
    Former("Old");
    WriteList({{1, {candidate("Old"), "01.01.26"}}});
    clock.Set(LocalTimeAt(2026, 3, 2));
    DeletionBlock block(rootfolder() + "/Old");
    if (!block.Blocked()) {
        GTEST_SKIP() << "no way to keep a folder from being deleted here";
    }
    Sweep();
    EXPECT_TRUE(fs::exists(rootfolder() + "/Old/~RootRights.xml"));
    EXPECT_TRUE(ReadList().empty());
    const auto warnings = Warnings();
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.front(), "Obsolete folder deleted: Foldername");
    // The next sweep finds the folder again and starts a new period for it.
    clock.Set(LocalTimeAt(2026, 3, 3));
    Sweep();
    EXPECT_EQ(ReadList(),
              (std::vector<std::pair<int, ListEntry>>{{1, {candidate("Old"), "03.03.26"}}}));
}

TEST_F(SweepTest, EntryFourIsNeverReadBehindAGap) {
    // Entry 4 names the folder with an old date, but the list ends at 3: the folder gets a new
    // entry with today's date and stays.
    Former("Old");
    WriteList({{1, {candidate("A"), "01.01.26"}}, {4, {candidate("Old"), "01.01.20"}}});
    clock.Set(LocalTimeAt(2026, 3, 2));
    Sweep();
    EXPECT_TRUE(fs::exists(rootfolder() + "/Old"));
    auto list = ReadList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1], (std::pair<int, ListEntry>{2, {candidate("Old"), "02.03.26"}}));
}

TEST_F(SweepTest, RemovingAnEntryRenumbersTheRest) {
    Former("Old");
    const ListEntry a{candidate("A"), "20.02.26"}, c{candidate("C"), "21.02.26"};
    WriteList({{1, a}, {2, {candidate("Old"), "01.01.26"}}, {3, c}});
    clock.Set(LocalTimeAt(2026, 3, 2));
    Sweep();
    EXPECT_FALSE(fs::exists(rootfolder() + "/Old"));
    EXPECT_EQ(ReadList(), (std::vector<std::pair<int, ListEntry>>{{1, a}, {2, c}}));
}

TEST_F(SweepTest, FolderThatBecameAProjectAgainKeepsItsEntryAndStays) {
    Former("Again");
    WriteList({{1, {candidate("Again"), "01.01.26"}}});
    Sweep({rootfolder() + "/P1", candidate("Again")});
    EXPECT_TRUE(fs::exists(rootfolder() + "/Again/sub/file.txt"));
    EXPECT_EQ(ReadList().size(), 1u);
}

TEST_F(SweepTest, UnrelatedDataIsNeverTouched) {
    // The swept folder holds more than project roots: a data folder without rights file (even
    // one listed with an old date), a file, and a link to a former project root.
    dir.Write("Rootfolder/Data/report.doc", "keep");
    dir.Write("Rootfolder/notes.txt", "keep");
    dir.Write("Elsewhere/Linked/~RootRights.xml", "<UserRights/>");
    fs::create_directory_symlink(dir / "Elsewhere/Linked", rootfolder() + "/Link");
    WriteList({{1, {candidate("Data"), "01.01.20"}}, {2, {candidate("Link"), "01.01.20"}}});
    clock.Set(LocalTimeAt(2026, 3, 2));
    for (int i = 0; i < 2; ++i) {
        Sweep();
    }
    EXPECT_TRUE(fs::exists(rootfolder() + "/Data/report.doc"));
    EXPECT_TRUE(fs::exists(rootfolder() + "/notes.txt"));
    EXPECT_TRUE(fs::exists(dir / "Elsewhere/Linked/~RootRights.xml"));
    EXPECT_TRUE(fs::is_symlink(rootfolder() + "/Link"));
    EXPECT_EQ(ReadList().size(), 2u);  // untouched
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(SweepTest, FolderHoldingAProjectRootIsNotSwept) {
    Former("Outer");
    fs::create_directories(rootfolder() + "/Outer/Inner");
    WriteList({{1, {candidate("Outer"), "01.01.20"}}});
    Sweep({rootfolder() + "/P1", rootfolder() + "/Outer/Inner"});
    EXPECT_TRUE(fs::exists(rootfolder() + "/Outer/sub/file.txt"));
}

TEST_F(SweepTest, ProjectRootSpelledDifferentlyIsStillAProjectRoot) {
    // Candidates are formed with "\"; a project root written with "/" or "." parts is the same
    // folder and stays.
    Former("P2");
    WriteList({{1, {candidate("P2"), "01.01.20"}}});
    Sweep({rootfolder() + "/P1", rootfolder() + "/./P2"});
    EXPECT_TRUE(fs::exists(rootfolder() + "/P2/sub/file.txt"));
}

TEST_F(SweepTest, NoProjectsLeavesEverythingAlone) {
    Former("Old");
    Sweep(std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(listPath()));
}

TEST_F(SweepTest, UnsafeSweptFoldersAreRefused) {
    Former("Old");
    fs::create_directory_symlink(rootfolder(), dir / "LinkedRoot");
    const std::vector<std::string> firstRoots = {
        "Project1",                                              // no separator: the drive's root
        "/Project1",                                             // the file-system root
        "\\Project1",                                            // the same, written with "\"
        rootfolder() + "/..//../../../../../../../../Project1",  // resolves to "/"
        rootfolder() + "\\",                                     // the project's own root
        dir / "LinkedRoot/P1",                                   // reached through a link
    };
    for (const auto& root : firstRoots) {
        SCOPED_TRACE(root);
        EXPECT_EQ(ObsoleteFolderSweep::SweptFolder(*test::Projects({root})), "");
        Sweep({root});
        EXPECT_FALSE(fs::exists(listPath()));
    }
    EXPECT_EQ(ObsoleteFolderSweep::SweptFolder(*test::Projects({rootfolder() + "/P1"})),
              rootfolder());
}

TEST_F(SweepTest, UnreadableListIsCreatedAnew) {
    Former("Old");
    dir.Write("Config/ObsoleteFolders.xml", "<ObsoleteFolders><Folder1>");
    Sweep();
    EXPECT_EQ(ReadList(),
              (std::vector<std::pair<int, ListEntry>>{{1, {candidate("Old"), "01.03.26"}}}));
}

}  // namespace
}  // namespace quillbox::server
