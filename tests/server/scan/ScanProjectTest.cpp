// The project scan: the scan-result files of every user from one walk, compared byte for byte
// with the same results built as whole documents; change detection, empty folders, early end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/Path.h"
#include "server/model/ScanResultFiles.h"
#include "server/model/ServerStopping.h"
#include "server/scan/ScanListing.h"
#include "server/scan/ScanProject.h"
#include "tests/server/ProjectTestSupport.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::server {
namespace {

using test::ProjectFixture;
using test::RightsXml;
namespace fs = platform::fs;

constexpr platform::FileTime kT0 = 133000000000000000ULL;
// A time whose low half has its top bit set.
constexpr platform::FileTime kTopBit = (0x01D90000ULL << 32) | 0x80000001ULL;

struct ExpectedFile {
    std::string name;
    platform::FileTime time;
    bool write;
};
struct ExpectedFolder {
    std::string name;
    bool invisible;
    std::vector<ExpectedFile> files;
};

// The scan result as a whole document, element by element as the format describes it.
std::string AsDocument(const std::string& path, const std::vector<ExpectedFolder>& folders,
                       std::int64_t totalSize) {
    XmlConfigDocument doc;
    EXPECT_TRUE(doc.Create(path, "Scanresult"));
    for (std::size_t k = 0; k < folders.size(); ++k) {
        const std::string fe = "Folder" + std::to_string(k + 1);
        doc.AppendElement({"Scanresult"}, fe);
        doc.SetOrAddText({"Scanresult", fe}, "Foldername", folders[k].name);
        if (folders[k].invisible) {
            doc.SetOrAddText({"Scanresult", fe}, "Invisible", "true");
            continue;
        }
        for (std::size_t j = 0; j < folders[k].files.size(); ++j) {
            const ExpectedFile& file = folders[k].files[j];
            const std::string fi = "File" + std::to_string(j + 1);
            doc.AppendElement({"Scanresult", fe}, fi);
            doc.SetOrAddText({"Scanresult", fe, fi}, "Filename", file.name);
            doc.SetOrAddText({"Scanresult", fe, fi}, "TimeLow",
                             std::to_string(file.time & 0xFFFFFFFFu));
            doc.SetOrAddText({"Scanresult", fe, fi}, "TimeHigh", std::to_string(file.time >> 32));
            doc.SetOrAddText({"Scanresult", fe, fi}, "Write", file.write ? "true" : "false");
        }
    }
    doc.SetOrAddText({"Scanresult"}, "TotalSize", std::to_string(totalSize));
    EXPECT_TRUE(doc.Save());
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ScanProjectTest : public ::testing::Test {
  protected:
    ScanProjectTest()
        : f_({{"ann", {"staff"}}, {"bob", {"viewers"}}}, {"staff", "viewers"}),
          scanner_(f_.Scanner()) {}
    ~ScanProjectTest() override { ServerStopping = false; }

    std::string Result(int user) const {
        return Read(ScanResultPath(f_.Folders(), "Demo", f_.User(user).userName));
    }
    std::string OldResult(int user) const {
        return Read(ScanResultOldPath(f_.Folders(), "Demo", f_.User(user).userName));
    }
    static std::string Read(const std::string& windowsPath) {
        std::ifstream in(platform::ToNativePath(windowsPath), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string Expected(const std::vector<ExpectedFolder>& folders, std::int64_t total) {
        return AsDocument(f_.Dir() / ("dom" + std::to_string(++doms_) + ".xml"), folders, total);
    }

    // root: a.txt a~b.txt b.txt e.txt (empty) top.bin ~lock.tmp; Docs/c.txt; Only/Sub/d.txt.
    // ann (staff) sees everything, Only\Sub read-only; bob (viewers) sees Docs read-only.
    void BuildTree() {
        f_.Put("a.txt", "aaa", kT0);
        f_.Put("a~b.txt", "tilde inside", kT0 + 1);
        f_.Put("b.txt", "bb", kT0 + 2);
        f_.Put("e.txt", "", kT0 + 3);
        f_.Put("top.bin", "12345", kTopBit);
        f_.Put("~lock.tmp", "not listed, not counted", kT0);
        f_.Put("Docs/c.txt", "cccc", kT0 + 4);
        f_.Put("Only/Sub/d.txt", "d", kT0 + 5);
        f_.Put("~RootRights.xml", RightsXml({{"staff", "true", "true"}}));
        f_.Put("~Docs.xml", RightsXml({{"staff", "true", "true"}, {"viewers", "yes", "no"}}));
        f_.Put("~Only.xml", RightsXml({{"staff", "true", "true"}}));
        f_.Put("Only/~Sub.xml", RightsXml({{"staff", "true", "false"}}));
    }
    static constexpr std::int64_t kTreeSize = 3 + 12 + 2 + 5 + 4 + 1;

    ProjectFixture f_;
    std::unique_ptr<ProjectScanner> scanner_;
    int doms_ = 0;
};

TEST_F(ScanProjectTest, ResultsOfTwoUsersFromOneWalk) {
    BuildTree();
    ASSERT_TRUE(ScanProject(*scanner_));

    EXPECT_EQ(Result(0), Expected({{"RootFolder",
                                    false,
                                    {{"a.txt", kT0, true},
                                     {"a~b.txt", kT0 + 1, true},
                                     {"b.txt", kT0 + 2, true},
                                     {"top.bin", kTopBit, true}}},
                                   {"Docs", false, {{"c.txt", kT0 + 4, true}}},
                                   {"Only\\Sub", false, {{"d.txt", kT0 + 5, false}}}},
                                  kTreeSize));
    EXPECT_EQ(Result(1), Expected({{"RootFolder", true, {}},
                                   {"Docs", false, {{"c.txt", kT0 + 4, false}}},
                                   {"Only\\Sub", true, {}}},
                                  kTreeSize));
    EXPECT_NE(Result(0).find("<TimeLow>2147483649</TimeLow>"), std::string::npos);
    EXPECT_EQ(scanner_->Runtime().totalSize, static_cast<std::uint64_t>(kTreeSize));
    EXPECT_EQ(scanner_->Runtime().lastTotalSize, static_cast<std::uint64_t>(kTreeSize));
    EXPECT_TRUE(f_.User(0).scanResultChanged);  // against no result before
}

TEST_F(ScanProjectTest, ARootWithoutFilesLeavesTheFirstElementToTheFirstFolderWithFiles) {
    f_.Project().userPrivileges = false;
    f_.Folder("Empty");
    f_.Put("Z/y.txt", "y", kT0);
    f_.Put("Z/~only.tmp", "x", kT0);
    ASSERT_TRUE(ScanProject(*scanner_));
    EXPECT_EQ(Result(0), Expected({{"Z", false, {{"y.txt", kT0, true}}}}, 1));

    std::filesystem::remove(f_.RootFile("Z/y.txt"));
    ASSERT_TRUE(ScanProject(*scanner_));
    EXPECT_EQ(Result(0), Expected({}, 0));
}

TEST_F(ScanProjectTest, ChangesAreDetectedPerUserAndCleared) {
    BuildTree();
    // Each publication tells its observer whose results changed.
    std::vector<std::vector<std::size_t>> told;
    scanner_->onPublished = [&](const ScanPublication& p) {
        EXPECT_TRUE(p.fullWalk);
        EXPECT_EQ(&p.project, &f_.Project());
        EXPECT_EQ(p.listing.UserCount(), 2u);
        told.push_back(p.changedUsers);
    };
    ASSERT_TRUE(ScanProject(*scanner_));
    const std::string first = Result(0);
    ASSERT_TRUE(ScanProject(*scanner_));
    EXPECT_EQ(OldResult(0), first);
    EXPECT_FALSE(f_.User(0).scanResultChanged);
    EXPECT_FALSE(f_.User(1).scanResultChanged);

    // A root file's time: only ann sees the root.
    fs::SetLastWriteTime(f_.RootFile("a.txt"), kT0 + 100);
    ASSERT_TRUE(ScanProject(*scanner_));
    EXPECT_TRUE(f_.User(0).scanResultChanged);
    EXPECT_FALSE(f_.User(1).scanResultChanged);

    // A file in Docs, which both see.
    fs::SetLastWriteTime(f_.RootFile("Docs/c.txt"), kT0 + 100);
    ASSERT_TRUE(ScanProject(*scanner_));
    EXPECT_TRUE(f_.User(0).scanResultChanged);
    EXPECT_TRUE(f_.User(1).scanResultChanged);

    ASSERT_TRUE(ScanProject(*scanner_));
    EXPECT_FALSE(f_.User(0).scanResultChanged);
    EXPECT_FALSE(f_.User(1).scanResultChanged);

    // A size anywhere changes TotalSize, so every user's result changes.
    f_.Put("b.txt", "bbb", kT0 + 2);
    ASSERT_TRUE(ScanProject(*scanner_));
    EXPECT_TRUE(f_.User(0).scanResultChanged);
    EXPECT_TRUE(f_.User(1).scanResultChanged);
    f_.Log().Drain();
    EXPECT_EQ(f_.Log().Count("project 'Demo': change detected for user bob"), 3);
    const std::vector<std::vector<std::size_t>> expected{{0, 1}, {}, {0}, {0, 1}, {}, {0, 1}};
    EXPECT_EQ(told, expected);
}

TEST_F(ScanProjectTest, EmptyFoldersGoWithTheirRightsFiles) {
    f_.Project().deleteEmptyFolders = true;
    f_.Folder("Leaf");
    f_.Put("~Leaf.xml", RightsXml({{"staff", "true", "true"}}));
    f_.Put("Tilde/~x.txt", "system file");
    f_.Put("~Tilde.xml", RightsXml({{"staff", "true", "true"}}));
    f_.Folder("Parent/Child");
    f_.Put("zero.txt", "");
    f_.Put("keep/k.txt", "k");

    ASSERT_TRUE(ScanProject(*scanner_));
    EXPECT_FALSE(std::filesystem::exists(f_.RootFile("Leaf")));
    EXPECT_FALSE(std::filesystem::exists(f_.RootFile("~Leaf.xml")));
    EXPECT_TRUE(std::filesystem::exists(f_.RootFile("Tilde/~x.txt")));
    EXPECT_TRUE(std::filesystem::exists(f_.RootFile("~Tilde.xml")));
    EXPECT_FALSE(std::filesystem::exists(f_.RootFile("Parent/Child")));
    EXPECT_TRUE(std::filesystem::exists(f_.RootFile("Parent")));    // it had a subfolder
    EXPECT_TRUE(std::filesystem::exists(f_.RootFile("zero.txt")));  // walked, never removed
    EXPECT_TRUE(std::filesystem::exists(f_.RootFile("keep/k.txt")));

    ASSERT_TRUE(ScanProject(*scanner_));
    EXPECT_FALSE(std::filesystem::exists(f_.RootFile("Parent")));

    f_.Project().deleteEmptyFolders = false;
    f_.Folder("Stays");
    ASSERT_TRUE(ScanProject(*scanner_));
    EXPECT_TRUE(std::filesystem::exists(f_.RootFile("Stays")));
}

TEST_F(ScanProjectTest, AStopDuringTheWalkKeepsThePreviousResults) {
    BuildTree();
    ASSERT_TRUE(ScanProject(*scanner_));
    ASSERT_TRUE(ScanProject(*scanner_));
    const std::string current = Result(0), old = OldResult(0);
    f_.Put("new.txt", "new", kT0);
    f_.Project().deleteEmptyFolders = true;
    f_.Folder("EmptyOne");
    ServerStopping = true;
    EXPECT_FALSE(ScanProject(*scanner_));
    ServerStopping = false;
    EXPECT_EQ(Result(0), current);
    EXPECT_EQ(OldResult(0), old);
    EXPECT_TRUE(std::filesystem::exists(f_.RootFile("EmptyOne")));
}

TEST_F(ScanProjectTest, AMissingRootIsReportedOnceAndLeavesTheResults) {
    BuildTree();
    ASSERT_TRUE(ScanProject(*scanner_));
    const std::string current = Result(0);
    std::filesystem::rename(f_.Root(), f_.Root() + ".away");
    EXPECT_FALSE(ScanProject(*scanner_));
    EXPECT_FALSE(ScanProject(*scanner_));
    EXPECT_EQ(Result(0), current);
    f_.Log().Drain();
    EXPECT_EQ(f_.Log().Count("project 'Demo' cannot open root folder"), 1);
    std::filesystem::rename(f_.Root() + ".away", f_.Root());
    EXPECT_TRUE(ScanProject(*scanner_));
    std::filesystem::rename(f_.Root(), f_.Root() + ".away");
    EXPECT_FALSE(ScanProject(*scanner_));
    f_.Log().Drain();
    EXPECT_EQ(f_.Log().Count("project 'Demo' cannot open root folder"), 2);
}

TEST_F(ScanProjectTest, LinksAreNeitherListedNorFollowedAndUntravelledNamesAreLeftOut) {
    f_.Project().userPrivileges = false;
    f_.Put("ok.txt", "ok", kT0);
    f_.Dir().Write("outside/secret.txt", "secret");
    std::filesystem::create_directory_symlink(f_.Dir() / "outside", f_.RootFile("linkdir"));
    std::filesystem::create_symlink(f_.Dir() / "outside/secret.txt", f_.RootFile("link.txt"));
    f_.Put("back\\slash.txt", "x", kT0);
    f_.Put("euro\xE2\x82\xAC.txt", "x", kT0);
    f_.Put("bad\xFF.txt", "x", kT0);
    f_.Put("odd\\dir/inner.txt", "x", kT0);
    ASSERT_TRUE(ScanProject(*scanner_));
    EXPECT_EQ(Result(0), Expected({{"RootFolder", false, {{"ok.txt", kT0, true}}}}, 2));
    int warnings = 0;
    for (const auto& e : f_.Log().Drain()) {
        if (e.level == kLogWarning && e.text.find("its name cannot travel") != std::string::npos) {
            ++warnings;
        }
    }
    EXPECT_EQ(warnings, 4);
    EXPECT_TRUE(std::filesystem::exists(f_.Dir() / "outside/secret.txt"));
}

// Stands in for a folder that cannot be listed (permissions, an I/O error, a vanished mount):
// root reads everything, so the failure comes through the scanner's listing seam.
void FailListing(ProjectScanner& scanner, std::set<std::string> failing) {
    scanner.listFolder = [failing = std::move(failing)](const std::string& path) {
        return failing.count(path) != 0 ? std::nullopt : fs::ListFolder(path);
    };
}

std::string WithoutTotalSize(std::string result) {
    const auto at = result.find("<TotalSize>");
    return at == std::string::npos ? result : result.substr(0, at);
}

int WarningsWith(test::LogCapture& log, const std::string& part) {
    int n = 0;
    for (const auto& e : log.Drain()) {
        n += e.level == kLogWarning && e.text.find(part) != std::string::npos ? 1 : 0;
    }
    return n;
}

TEST_F(ScanProjectTest, AFolderThatCannotBeListedKeepsItsLastKnownEntries) {
    BuildTree();
    f_.Put("Only/Sub/Deeper/e.txt", "e", kT0 + 6);
    f_.Put("Only/~Sub.xml", RightsXml({{"staff", "true", "false"}, {"viewers", "true", "true"}}));
    f_.Put("Only/Sub/~Deeper.xml", RightsXml({{"staff", "true", "true"}}));
    f_.Project().deleteEmptyFolders = true;
    ASSERT_TRUE(ScanProject(*scanner_));
    const std::string ann = Result(0), bob = Result(1);
    ASSERT_NE(ann.find("<Foldername>Only\\Sub\\Deeper</Foldername>"), std::string::npos);

    // What lies below is gone from view (or even changed): the results still show the last
    // known files, each user with his own rights, and nothing there is removed. Only the total
    // size counts no more than what could be listed.
    FailListing(*scanner_, {f_.Root() + "\\Only"});
    for (int scan = 0; scan < 2; ++scan) {
        ASSERT_TRUE(ScanProject(*scanner_));
        EXPECT_EQ(WithoutTotalSize(Result(0)), WithoutTotalSize(ann));
        EXPECT_EQ(WithoutTotalSize(Result(1)), WithoutTotalSize(bob));
    }
    EXPECT_FALSE(f_.User(0).scanResultChanged);
    EXPECT_FALSE(f_.User(1).scanResultChanged);
    EXPECT_EQ(WarningsWith(f_.Log(), "folder 'Only' cannot be listed"), 1);
    EXPECT_TRUE(std::filesystem::exists(f_.RootFile("Only/Sub/d.txt")));

    // A result that is gone (or a user who is new) takes the rights that apply now.
    std::filesystem::remove(
        platform::ToNativePath(ScanResultPath(f_.Folders(), "Demo", f_.User(1).userName)));
    ASSERT_TRUE(ScanProject(*scanner_));
    EXPECT_EQ(WithoutTotalSize(Result(1)), WithoutTotalSize(bob));

    // Listed again, it shows what it holds now.
    std::filesystem::remove(f_.RootFile("Only/Sub/d.txt"));
    scanner_->listFolder = fs::ListFolder;
    ASSERT_TRUE(ScanProject(*scanner_));
    EXPECT_EQ(Result(0).find("d.txt"), std::string::npos);
    EXPECT_NE(Result(0).find("e.txt"), std::string::npos);
}

TEST_F(ScanProjectTest, ARootThatCannotBeListedKeepsTheResultsAndAFolderNeverSeenIsLeftOut) {
    BuildTree();
    ASSERT_TRUE(ScanProject(*scanner_));
    const std::string current = Result(0);
    FailListing(*scanner_, {f_.Root()});
    EXPECT_FALSE(ScanProject(*scanner_));
    EXPECT_EQ(Result(0), current);
    EXPECT_EQ(WarningsWith(f_.Log(), "cannot open root folder"), 1);

    f_.Put("New/n.txt", "n", kT0);
    FailListing(*scanner_, {f_.Root() + "\\New"});
    ASSERT_TRUE(ScanProject(*scanner_));
    EXPECT_EQ(Result(0), current);
    EXPECT_EQ(WarningsWith(f_.Log(), "folder 'New' cannot be listed"), 1);
}

// A folder "RootRights" has the root's rights file as its own: it is left out, so neither its
// files reach a result nor does its removal as an empty folder take the root's rights with it.
TEST_F(ScanProjectTest, TheFolderSharingTheRootsRightsFileIsLeftOutWithOneWarning) {
    f_.Project().deleteEmptyFolders = true;
    f_.Put("~RootRights.xml", RightsXml({{"staff", "true", "true"}}));
    f_.Put("a.txt", "a", kT0);
    f_.Folder("RootRights");
    f_.Put("Deeper/RootRights/d.txt", "a folder of that name below the root is ordinary", kT0);
    f_.Put("~Deeper.xml", RightsXml({{"staff", "true", "true"}}));
    f_.Put("Deeper/~RootRights.xml", RightsXml({{"staff", "true", "true"}}));

    ASSERT_TRUE(ScanProject(*scanner_));
    ASSERT_TRUE(ScanProject(*scanner_));
    EXPECT_TRUE(std::filesystem::exists(f_.RootFile("~RootRights.xml")));
    EXPECT_TRUE(std::filesystem::exists(f_.RootFile("RootRights")));
    EXPECT_EQ(WarningsWith(f_.Log(), "folder 'RootRights' left out of the scan"), 1);
    const std::string result = Result(0);
    EXPECT_EQ(result.find(">RootRights<"), std::string::npos) << result;
    EXPECT_NE(result.find("Deeper\\RootRights"), std::string::npos) << result;
}

TEST_F(ScanProjectTest, NamesTooLongForARequestAreLeftOutWithOneWarning) {
    f_.Project().userPrivileges = false;
    // 18 bytes of lengths, time and size, then folder and file within 240 bytes of plaintext.
    const std::string longest(240 - 18 - 10, 'r');  // beside "RootFolder"
    const std::string folder(221, 'd');             // leaves room for a one-letter name
    f_.Put(longest, "fits", kT0);
    f_.Put(longest + "x", "one too many", kT0);
    f_.Put(std::string(236, 'n') + ".txt", "far too long", kT0);
    f_.Put(folder + "/x", "fits", kT0);
    f_.Put(folder + "/xy", "one too many", kT0);
    f_.Put(folder + "d/x", "nothing fits in here", kT0);
    for (int scan = 0; scan < 2; ++scan) {
        ASSERT_TRUE(ScanProject(*scanner_));
    }
    EXPECT_EQ(Result(0), Expected({{"RootFolder", false, {{longest, kT0, true}}},
                                   {folder, false, {{"x", kT0, true}}}},
                                  4 + 4));  // what is left out is not counted
    EXPECT_EQ(WarningsWith(f_.Log(), "its name cannot travel"), 4);
}

// One walk gives both renderings: the old wire's result holds exactly what a walk leaving the
// other names out wrote, the one in UTF-8 names everything; each has its own changed flag.
TEST_F(ScanProjectTest, TheOldWiresResultLeavesOutWhatItCannotCarryAndTheUtf8OneHoldsAll) {
    f_.Project().userPrivileges = false;
    const std::string greek = "\xCE\x95\xCE\xBB.txt";             // Ελ.txt
    const std::string cjk = "\xE6\x96\x87";                       // 文
    const std::string longName = std::string(246, 'l') + ".txt";  // beyond a 240-byte request
    f_.Put("caf\xC3\xA9.txt", "12", kT0);
    f_.Put(greek, "123", kT0);
    f_.Put(longName, "1234", kT0);
    f_.Put(cjk + "/only.txt", "12345", kT0);  // a folder of names the old wire cannot carry
    f_.Put("Docs/" + greek, "123456", kT0);   // a folder of such names only
    f_.Put("Mixed/" + greek, "1234567", kT0);
    f_.Put("Mixed/m.txt", "m", kT0);
    f_.Put("bad\xFF.txt", "x", kT0);  // not UTF-8: in neither
    const auto utf8 = [&] {
        return Read(Utf8ScanResultPath(f_.Folders(), "Demo", f_.User(0).userName));
    };
    for (int scan = 0; scan < 2; ++scan) {
        ASSERT_TRUE(ScanProject(*scanner_));
    }
    EXPECT_EQ(Result(0), Expected({{"RootFolder", false, {{"caf\xC3\xA9.txt", kT0, true}}},
                                   {"Mixed", false, {{"m.txt", kT0, true}}}},
                                  2 + 1));
    EXPECT_EQ(
        utf8(),
        Expected({{"RootFolder",
                   false,
                   {{"caf\xC3\xA9.txt", kT0, true}, {longName, kT0, true}, {greek, kT0, true}}},
                  {"Docs", false, {{greek, kT0, true}}},
                  {"Mixed", false, {{"m.txt", kT0, true}, {greek, kT0, true}}},
                  {cjk, false, {{"only.txt", kT0, true}}}},
                 2 + 3 + 4 + 5 + 6 + 7 + 1));
    EXPECT_EQ(scanner_->Runtime().totalSize, 28u);
    EXPECT_FALSE(f_.User(0).scanResultChanged);
    EXPECT_FALSE(f_.User(0).utf8ScanResultChanged);
    // Each name is told once: in neither result, or left out of the old wire's.
    EXPECT_EQ(WarningsWith(f_.Log(), "left out of the old wire's scan results"), 5);

    // A change the old wire cannot see changes only the other result.
    f_.Put(cjk + "/only.txt", "changed", kT0 + 1);
    ASSERT_TRUE(ScanProject(*scanner_));
    EXPECT_FALSE(f_.User(0).scanResultChanged);
    EXPECT_TRUE(f_.User(0).utf8ScanResultChanged);
    f_.Put("caf\xC3\xA9.txt", "changed", kT0 + 1);
    ASSERT_TRUE(ScanProject(*scanner_));
    EXPECT_TRUE(f_.User(0).scanResultChanged);
    EXPECT_TRUE(f_.User(0).utf8ScanResultChanged);
}

TEST_F(ScanProjectTest, LeftoversOfUploadsAreRemovedButNotTheOneBeingWritten) {
    f_.Project().userPrivileges = false;
    f_.Put("Docs/c.txt", "c", kT0);
    f_.Put("Docs/~upload_3.tmp", "cut short");
    f_.Put("Docs/~upload_4.tmp.part", "cut shorter");
    f_.Put("~upload_1.tmp", "");  // empty: walked like a folder
    f_.Put("Docs/~~upload_6.tmp.part", "cut short while unpacking");
    f_.Put("Docs/~upload_5.tmp", "being written");
    f_.Put("Docs/~~upload_5.tmp.part", "being unpacked");
    f_.Put("~upload_notes.txt", "a system file of another kind");
    UploadTempClaim claim(&scanner_->Runtime().UploadTemps(),
                          UploadTempFiles::PathFor(f_.Root() + "\\Docs", 5));
    ASSERT_TRUE(ScanProject(*scanner_));
    EXPECT_FALSE(std::filesystem::exists(f_.RootFile("Docs/~upload_3.tmp")));
    EXPECT_FALSE(std::filesystem::exists(f_.RootFile("Docs/~upload_4.tmp.part")));
    EXPECT_FALSE(std::filesystem::exists(f_.RootFile("~upload_1.tmp")));
    EXPECT_FALSE(std::filesystem::exists(f_.RootFile("Docs/~~upload_6.tmp.part")));
    EXPECT_TRUE(std::filesystem::exists(f_.RootFile("Docs/~upload_5.tmp")));
    EXPECT_TRUE(std::filesystem::exists(f_.RootFile("Docs/~~upload_5.tmp.part")));
    EXPECT_TRUE(std::filesystem::exists(f_.RootFile("~upload_notes.txt")));
    EXPECT_EQ(Result(0), Expected({{"Docs", false, {{"c.txt", kT0, true}}}}, 1));
}

TEST(ScanResultFiles, NamesAreMadeSafeBeforeTheyFormFileNames) {
    ServerPaths folders;
    EXPECT_EQ(ScanResultPath(folders, "a/b", "c\\d"), ".\\Config\\Scanresult_a_b_c_d.xml");
    EXPECT_EQ(ScanResultOldPath(folders, "p", "..\\u"), ".\\Config\\Scanresult_p_.._u.xml.old");
    EXPECT_EQ(ConnectionArchivePath(folders, "p/q", "u", 249), ".\\Temp\\p_q_u_249.zip");

    ProjectFixture f({{"../x", {"staff"}}}, {"staff"}, "a\\b");
    f.Project().userPrivileges = false;
    f.Put("f.txt", "f", kT0);
    auto scanner = f.Scanner();
    ASSERT_TRUE(ScanProject(*scanner));
    EXPECT_TRUE(std::filesystem::exists(f.Dir() / "Config/Scanresult_a_b_.._x.xml"));
}

}  // namespace
}  // namespace quillbox::server
