// The local scan: element numbering, the two filters, what is never listed, the ".old" file and
// the missing root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>

#include "client/ClientFolders.h"
#include "client/scan/LocalScan.h"
#include "client/scan/ScanResultIndex.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "tests/client/ClientTestSupport.h"

namespace quillbox::client {
namespace {

using Listing = std::vector<std::pair<std::string, std::vector<std::string>>>;

class LocalScanTest : public ::testing::Test {
  protected:
    LocalScanTest() {
        std::filesystem::create_directories(dir_ / "Config");
        std::filesystem::create_directories(dir_ / "root");
        folders_.config = dir_ / "Config";
        folders_.temp = dir_ / "Temp";
        project_.projectName = "P";
        project_.rootPath = dir_ / "root";
    }
    std::string Root(const std::string& rel) { return dir_ / ("root/" + rel); }
    void Put(const std::string& rel, const std::string& content = "x") {
        dir_.Write("root/" + rel, content);
    }
    // A scan whose cycle ended, as the worker's do: its result is the next one's result before.
    bool Scan() {
        LocalScan scan(project_, folders_, log_.Target(), shutdown_);
        const bool ok = scan.Run();
        scan.Settled();
        return ok;
    }
    // Folder names with their file names, in document order.
    Listing Result(const std::string& suffix = "") {
        ScanResultIndex index;
        EXPECT_TRUE(index.Load(folders_.LocalResultPath("P") + suffix));
        Listing out;
        for (const ScanFolder& f : index.Folders()) {
            std::vector<std::string> files;
            for (std::size_t i = 0; i < f.fileCount; ++i) {
                files.push_back(std::string(index.Name(index.Files()[f.firstFile + i])));
            }
            out.emplace_back(f.name, files);
        }
        return out;
    }

    test::TempDir dir_;
    ClientFolders folders_;
    ClientProject project_;
    support::LogCollector log_;
    std::atomic<bool> shutdown_{false};
};

TEST_F(LocalScanTest, RootFilesComeFirstThenOneElementPerFolderWithFiles) {
    Put("b.txt");
    Put("a.txt");
    Put("X/c.txt");
    Put("X/Only/Deeper/d.txt");  // Only holds just a folder: no element of its own
    ASSERT_TRUE(Scan());
    EXPECT_EQ(Result(), (Listing{{"RootFolder", {"a.txt", "b.txt"}},
                                 {"X", {"c.txt"}},
                                 {"X\\Only\\Deeper", {"d.txt"}}}));
}

TEST_F(LocalScanTest, WithoutRootFilesTheFirstFolderIsElementOne) {
    Put("X/x.txt");
    Put("Y/y.txt");
    ASSERT_TRUE(Scan());
    EXPECT_EQ(Result(), (Listing{{"X", {"x.txt"}}, {"Y", {"y.txt"}}}));
    std::string text = dir_.Read("Config/Scanresult_P.xml");
    EXPECT_NE(text.find("<Folder1>"), std::string::npos);
    EXPECT_NE(text.find("<Folder2>"), std::string::npos);
    EXPECT_EQ(text.find("<Folder3>"), std::string::npos);
}

TEST_F(LocalScanTest, FiltersLeaveOutFoldersByNameAtAnyDepthAndFilesBySubstring) {
    project_.rootPath = dir_ / "root/Temp";  // the root's own name is never filtered
    project_.folderFilters = {"Temp"};
    project_.fileFilters = {".bak"};
    Put("Temp/keep.txt");
    Put("Temp/Temp/gone.txt");
    Put("Temp/A/Temp/gone.txt");
    Put("Temp/A/temp/kept.txt");
    Put("Temp/a.bak");
    Put("Temp/a.bak.txt");
    Put("Temp/a.BAK");
    ASSERT_TRUE(Scan());
    EXPECT_EQ(Result(),
              (Listing{{"RootFolder", {"a.BAK", "keep.txt"}}, {"A\\temp", {"kept.txt"}}}));
}

TEST_F(LocalScanTest, EmptyFilesTildeFilesAndNamesThatCannotTravelAreNotListed) {
    Put("empty.txt", "");
    Put("Office/~$doc.docx");
    Put("a~b.txt");
    Put("bad\\name.txt");         // a backslash in a name
    Put("Caf\xc3\xa9.txt");       // U+00E9 travels
    Put("\xe2\x82\xac.txt");      // U+20AC does not
    Put("Bad\x01Folder/in.txt");  // nor does a control character in a folder name
    ASSERT_TRUE(Scan());
    EXPECT_EQ(Result(), (Listing{{"RootFolder", {"Caf\xc3\xa9.txt", "a~b.txt"}}}));
    EXPECT_EQ(log_.CountContaining("cannot be synchronised and is left out"), 3) << log_.Dump();
}

TEST_F(LocalScanTest, TimesAreWrittenAsUnsignedHalves) {
    Put("t.txt");
    const platform::FileTime t = (static_cast<std::uint64_t>(30000001) << 32) | 0x80000005u;
    ASSERT_TRUE(platform::fs::SetLastWriteTime(Root("t.txt"), t));
    ASSERT_TRUE(Scan());
    std::string text = dir_.Read("Config/Scanresult_P.xml");
    EXPECT_NE(text.find("<TimeLow>2147483653</TimeLow>"), std::string::npos) << text;
    EXPECT_NE(text.find("<TimeHigh>30000001</TimeHigh>"), std::string::npos);
    ScanResultIndex index;
    ASSERT_TRUE(index.Load(folders_.LocalResultPath("P")));
    EXPECT_EQ(index.FindTime("RootFolder", "t.txt"), t);
}

TEST_F(LocalScanTest, ThePreviousResultBecomesOld) {
    Put("one.txt");
    ASSERT_TRUE(Scan());
    Put("two.txt");
    ASSERT_TRUE(Scan());
    EXPECT_EQ(Result(".old"), (Listing{{"RootFolder", {"one.txt"}}}));
    EXPECT_EQ(Result(), (Listing{{"RootFolder", {"one.txt", "two.txt"}}}));
}

// A cycle that never ended (the program was killed after its scan) left a scan where the state
// after a synchronisation belongs: the next scan keeps the result before as the memory.
TEST_F(LocalScanTest, AScanOfACycleThatNeverEndedDoesNotBecomeTheResultBefore) {
    Put("one.txt");
    ASSERT_TRUE(Scan());
    Put("two.txt");
    {
        LocalScan killed(project_, folders_, log_.Target(), shutdown_);
        ASSERT_TRUE(killed.Run());  // and no Settled
    }
    Put("three.txt");
    ASSERT_TRUE(Scan());
    EXPECT_EQ(Result(".old"), (Listing{{"RootFolder", {"one.txt"}}}));
    EXPECT_EQ(Result(), (Listing{{"RootFolder", {"one.txt", "three.txt", "two.txt"}}}));
    EXPECT_FALSE(std::filesystem::exists(LocalScan::UnsyncedMark(folders_, "P")));
}

TEST_F(LocalScanTest, AMissingRootIsReportedOnceUntilItIsBack) {
    project_.rootPath = dir_ / "gone";
    LocalScan scan(project_, folders_, log_.Target(), shutdown_);
    const std::string text = "project 'P' cannot open root folder";
    EXPECT_FALSE(scan.Run());
    EXPECT_FALSE(scan.Run());
    EXPECT_EQ(log_.Count(text, kLogWarning), 1);
    std::filesystem::create_directories(dir_ / "gone");
    EXPECT_TRUE(scan.Run());
    std::filesystem::remove_all(dir_ / "gone");
    EXPECT_FALSE(scan.Run());
    EXPECT_EQ(log_.Count(text, kLogWarning), 2);
}

// While it lives this process cannot open another descriptor, so that listing a folder fails
// even for a user whom permissions do not stop.
class NoNewDescriptors {
  public:
    NoNewDescriptors() {
        ::getrlimit(RLIMIT_NOFILE, &old_);
        const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (lowest >= 0) {
            ::close(lowest);
            rlimit lowered = old_;
            lowered.rlim_cur = static_cast<rlim_t>(lowest);
            active_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
        }
    }
    ~NoNewDescriptors() { ::setrlimit(RLIMIT_NOFILE, &old_); }
    bool Active() const { return active_; }

  private:
    rlimit old_{};
    bool active_ = false;
};

TEST_F(LocalScanTest, ARootThatCannotBeListedFailsAndKeepsThePreviousResult) {
    Put("a.txt");
    ASSERT_TRUE(Scan());
    LocalScan scan(project_, folders_, log_.Target(), shutdown_);
    bool scanned = true;
    {
        NoNewDescriptors limit;
        ASSERT_TRUE(limit.Active());
        scanned = scan.Run();
    }
    // An empty result here would delete every file on the server.
    EXPECT_FALSE(scanned);
    EXPECT_EQ(log_.Count("project 'P' cannot open root folder", kLogWarning), 1);
    EXPECT_EQ(Result(), (Listing{{"RootFolder", {"a.txt"}}}));
}

// Runs f where permissions hold: in a child process as nobody when this test runs as root (root
// reads every folder), the folder given to nobody first. f's result, or -1.
int WherePermissionsHold(const std::string& folder, const std::function<int()>& f) {
    if (::geteuid() != 0) {
        return f();
    }
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        ::lchown(e.path().c_str(), 65534, 65534);
    }
    ::lchown(folder.c_str(), 65534, 65534);
    const pid_t child = ::fork();
    if (child == 0) {
        const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
        ::_exit(dropped ? f() : 99);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(LocalScanTest, AFolderThatCannotBeListedKeepsItsEntriesFromTheResultBefore) {
    Put("a.txt");
    Put("Locked/l.txt");
    Put("Locked/Sub/s.txt");
    Put("Open/o.txt");
    ASSERT_TRUE(Scan());
    Put("Locked/new.txt");  // not seen while the folder cannot be listed
    ::chmod(Root("Locked").c_str(), 0);
    const int scanned = WherePermissionsHold(dir_.path(), [&] {
        LocalScan scan(project_, folders_, log_.Target(), shutdown_);
        const bool ok = scan.Run();
        return ok && scan.UnlistedFolders() == std::vector<std::string>{"Locked"} ? 0 : 1;
    });
    ::chmod(Root("Locked").c_str(), 0755);
    EXPECT_EQ(scanned, 0);
    // A failure to read is no deletion: the folder keeps what the result before listed.
    EXPECT_EQ(Result(), (Listing{{"RootFolder", {"a.txt"}},
                                 {"Locked", {"l.txt"}},
                                 {"Locked\\Sub", {"s.txt"}},
                                 {"Open", {"o.txt"}}}));
}

TEST_F(LocalScanTest, NamesThatCannotTravelWholeAreLeftOutAndDownloadRemainsRemoved) {
    // A request holds 240 bytes of which 18 are lengths, time and size: 212 for a root file.
    const std::string longest(212, 'r');
    const std::string tooLong(213, 'r');
    Put(longest);
    Put(tooLong);
    Put("ab/" + std::string(220, 'f'));  // "ab" leaves 220
    Put("ab/" + std::string(221, 'f'));
    Put(" ");            // a text of spaces reads back empty
    Put("   /in.txt");   // a folder of them too
    Put(" a .txt");      // spaces around others are fine
    Put("~x.txt.part");  // what an interrupted download left
    Put("ab/~receiving.part");
    Put("~$doc.docx");  // another program's: stays
    ASSERT_TRUE(Scan());
    EXPECT_EQ(Result(),
              (Listing{{"RootFolder", {" a .txt", longest}}, {"ab", {std::string(220, 'f')}}}));
    EXPECT_EQ(log_.CountContaining("cannot be synchronised and is left out"), 4) << log_.Dump();
    EXPECT_FALSE(std::filesystem::exists(Root("~x.txt.part")));
    EXPECT_FALSE(std::filesystem::exists(Root("ab/~receiving.part")));
    EXPECT_TRUE(std::filesystem::exists(Root("~$doc.docx")));
}

TEST_F(LocalScanTest, AScanUnderShutdownFails) {
    Put("a.txt");
    shutdown_ = true;
    EXPECT_FALSE(Scan());
}

}  // namespace
}  // namespace quillbox::client
