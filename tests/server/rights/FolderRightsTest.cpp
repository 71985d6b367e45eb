// Rights files: evaluation for the users of a project, the rights scan's copies and the rights
// update from an uploaded file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "server/rights/EvaluateFolderRights.h"
#include "server/rights/ScanRights.h"
#include "server/rights/UpdateRightsFromFile.h"
#include "support/FakeClock.h"
#include "tests/server/ProjectTestSupport.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::server {
namespace {

using test::GroupText;
using test::ProjectFixture;
using test::RightsXml;
namespace fs = platform::fs;

constexpr platform::FileTime kT0 = 133000000000000000ULL;
constexpr platform::FileTime kHour = 36000000000ULL;

std::vector<UserFolderRights> Evaluate(const ProjectFixture& f, const std::string& folder) {
    XmlConfigDocument doc;
    std::vector<UserFolderRights> rights;
    EvaluateFolderRights(f.Project(), folder, doc, rights);
    return rights;
}

TEST(FolderRightsPath, RootAndFoldersBesideTheirParent) {
    ProjectFixture f;
    EXPECT_EQ(FolderRightsPath(f.Project(), f.Root()), f.Root() + "\\~RootRights.xml");
    EXPECT_EQ(FolderRightsPath(f.Project(), f.Root() + "\\A\\B"), f.Root() + "\\A\\~B.xml");
    EXPECT_EQ(FolderRightsPath(f.Project(), "NoParent"), "");
}

TEST(EvaluateFolderRights, GroupsOfAUserAddUp) {
    ProjectFixture f({{"both", {"A", "B"}}, {"onlyA", {"A"}}, {"onlyB", {"B"}}, {"none", {"C"}}},
                     {"A", "B", "C"});
    f.Put("~Docs.xml", RightsXml({{"A", "true", "false"}, {"B", "false", "true"}}));
    const auto r = Evaluate(f, f.Root() + "\\Docs");
    ASSERT_EQ(r.size(), 4u);
    EXPECT_TRUE(r[0].visible && r[0].writable);
    EXPECT_TRUE(r[1].visible && !r[1].writable);
    EXPECT_TRUE(!r[2].visible && r[2].writable);  // write without visible stays as given
    EXPECT_TRUE(!r[3].visible && !r[3].writable);
}

TEST(EvaluateFolderRights, AnEmptyFirstGroupnameGrantsNothing) {
    ProjectFixture f;
    f.Put("~Docs.xml", RightsXml({{"", "true", "true"}, {"staff", "true", "true"}}));
    const auto r = Evaluate(f, f.Root() + "\\Docs");
    EXPECT_FALSE(r[0].visible);
    EXPECT_FALSE(r[0].writable);
}

TEST(EvaluateFolderRights, BoolTexts) {
    struct Case {
        const char* text;
        bool expected;
    };
    const Case cases[] = {{"true", true}, {"Yes", true}, {"YES", true}, {"1", true},
                          {"y", false},   {"", false},   {"no", false}, {"true ", false}};
    for (const Case& c : cases) {
        ProjectFixture f;
        f.Put("~Docs.xml", RightsXml({{"staff", c.text, c.text}}));
        const auto r = Evaluate(f, f.Root() + "\\Docs");
        EXPECT_EQ(r[0].visible, c.expected) << "'" << c.text << "'";
        EXPECT_EQ(r[0].writable, c.expected) << "'" << c.text << "'";
    }
}

TEST(EvaluateFolderRights, MissingOrBrokenFileGrantsNothingAndPrivilegesOffGrantAll) {
    ProjectFixture f;
    f.Project().userPrivileges = true;
    f.Put("~Broken.xml", "<UserRights><Group1>");
    for (const char* folder : {"\\Missing", "\\Broken"}) {
        const auto r = Evaluate(f, f.Root() + folder);
        EXPECT_FALSE(r[0].visible || r[0].writable) << folder;
    }
    f.Project().userPrivileges = false;
    const auto r = Evaluate(f, f.Root() + "\\Missing");
    EXPECT_TRUE(r[0].visible && r[0].writable);
}

TEST(EvaluateFolderRights, AFolderWithoutRightsFileTakesItsNearestAncestors) {
    ProjectFixture f;
    f.Put("~RootRights.xml", RightsXml({{"staff", "true", "true"}}));
    f.Put("~Docs.xml", RightsXml({{"staff", "true", "false"}}));
    f.Folder("Docs/New/Deeper");  // made by an upload, before any rights scan
    f.Folder("Fresh");
    const auto deeper = Evaluate(f, f.Root() + "\\Docs\\New\\Deeper");
    EXPECT_TRUE(deeper[0].visible);
    EXPECT_FALSE(deeper[0].writable);
    const auto fresh = Evaluate(f, f.Root() + "\\Fresh\\Not\\Made\\Yet");
    EXPECT_TRUE(fresh[0].visible && fresh[0].writable);
    EXPECT_EQ(InheritedRightsPath(f.Project(), f.Root() + "\\Docs\\New"), f.Root() + "\\~Docs.xml");

    // A file that exists but cannot be read still grants nothing: nothing is widened on a guess.
    f.Put("Docs/~New.xml", "<UserRights><Group1>");
    EXPECT_FALSE(Evaluate(f, f.Root() + "\\Docs\\New\\Deeper")[0].visible);
    EXPECT_FALSE(Evaluate(f, f.Root() + "\\Docs\\New")[0].visible);
}

TEST(EvaluateFolderRights, OneUserEvaluatesWithoutTouchingTheScannersMembers) {
    ProjectFixture f({{"ann", {"staff"}}, {"bob", {"other"}}}, {"staff", "other"});
    f.Project().userPrivileges = true;
    f.Put("~Docs.xml", RightsXml({{"staff", "true", "false"}}));
    auto scanner = f.Scanner();
    EvaluateFolderRights(f.Project(), f.Root(), scanner->rightsDocument, scanner->userRights);
    const std::string loaded = scanner->rightsDocument.Path();
    const UserFolderRights ann =
        EvaluateUserFolderRights(f.Project(), f.User(0), f.Root() + "/Docs");
    EXPECT_TRUE(ann.visible);
    EXPECT_FALSE(ann.writable);
    EXPECT_FALSE(EvaluateUserFolderRights(f.Project(), f.User(1), f.Root() + "/Docs").visible);
    EXPECT_EQ(scanner->rightsDocument.Path(), loaded);
    ASSERT_EQ(scanner->userRights.size(), 2u);
    EXPECT_FALSE(scanner->userRights[0].visible);  // the root has no rights file
}

class ScanRightsTest : public ::testing::Test {
  protected:
    ScanRightsTest() : scanner_(f_.Scanner()) { f_.Project().userPrivileges = true; }
    std::string Read(const std::string& rel) const { return f_.Dir().Read("root/" + rel); }
    bool Has(const std::string& rel) const { return std::filesystem::exists(f_.RootFile(rel)); }

    ProjectFixture f_;
    std::unique_ptr<ProjectScanner> scanner_;
};

TEST_F(ScanRightsTest, FirstLevelCopiesAreCreatedButNeverRefreshed) {
    const std::string first = RightsXml({{"staff", "true", "false"}});
    f_.Put("~RootRights.xml", first);
    f_.Folder("A");
    ScanRights(*scanner_);
    EXPECT_EQ(Read("~A.xml"), first);

    f_.Put("~RootRights.xml", RightsXml({{"staff", "true", "true"}}));
    fs::SetLastWriteTime(f_.Root(), kT0 + 10 * kHour);
    fs::SetLastWriteTime(f_.RootFile("A"), kT0);
    ScanRights(*scanner_);
    EXPECT_EQ(Read("~A.xml"), first);
}

TEST_F(ScanRightsTest, DeeperCopiesFollowANewerParentRightsFileAndNothingElse) {
    const std::string initial = RightsXml({{"staff", "true", "false"}});
    f_.Put("~RootRights.xml", initial, kT0);
    f_.Folder("A/B/C");
    ScanRights(*scanner_);
    for (const char* copy : {"~A.xml", "A/~B.xml", "A/B/~C.xml"}) {
        EXPECT_EQ(Read(copy), initial) << copy;
        // A copy keeps its source's time, so it is no change by itself.
        EXPECT_EQ(fs::GetLastWriteTime(f_.RootFile(copy)), kT0) << copy;
    }

    // An administrator's rights on a deeper folder stay, however the folders' times move
    // (writing ~B.xml into A changed A's time).
    const std::string own = RightsXml({{"staff", "false", "true"}});
    f_.Put("A/~B.xml", own, kT0 + kHour);
    fs::SetLastWriteTime(f_.RootFile("A"), kT0 + 5 * kHour);
    fs::SetLastWriteTime(f_.RootFile("A/B"), kT0);
    ScanRights(*scanner_);
    ScanRights(*scanner_);
    EXPECT_EQ(Read("A/~B.xml"), own);
    EXPECT_EQ(Read("A/B/~C.xml"), own);  // B's own rights are newer than C's copy

    // Until the parent's rights change: then they follow it, and so does everything below.
    const std::string changed = RightsXml({{"staff", "true", "true"}});
    f_.Put("~A.xml", changed, kT0 + 2 * kHour);
    ScanRights(*scanner_);
    EXPECT_EQ(Read("A/~B.xml"), changed);
    EXPECT_EQ(Read("A/B/~C.xml"), changed);
}

TEST_F(ScanRightsTest, ARunWithoutChangesRewritesNoRightsFile) {
    f_.Put("~RootRights.xml", RightsXml({{"staff", "true", "false"}}), kT0);
    for (const char* leaf : {"A/B/C1", "A/B/C2", "D/E"}) {
        f_.Folder(leaf);
    }
    ScanRights(*scanner_);
    const std::vector<std::string> copies = {"~A.xml",      "~D.xml",      "A/~B.xml",
                                             "A/B/~C1.xml", "A/B/~C2.xml", "D/~E.xml"};
    std::vector<platform::FileTime> changes;
    for (const auto& copy : copies) {
        const auto times = fs::GetFileTimes(f_.RootFile(copy));
        ASSERT_TRUE(times) << copy;
        changes.push_back(times->change);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a rewrite would show
    ScanRights(*scanner_);
    ScanRights(*scanner_);
    for (std::size_t i = 0; i < copies.size(); ++i) {
        EXPECT_EQ(fs::GetFileTimes(f_.RootFile(copies[i]))->change, changes[i]) << copies[i];
    }
}

TEST_F(ScanRightsTest, ACopyCutShortIsRemovedAndAFolderThatCannotBeListedIsPassedOver) {
    f_.Put("~RootRights.xml", RightsXml({{"staff", "true", "false"}}));
    f_.Folder("A/B");
    f_.Folder("Locked/Inner");
    f_.Put("A/~B.xml.copy", "<UserRi");
    scanner_->listFolder = [this](const std::string& path) {
        return path == f_.Root() + "\\Locked" ? std::nullopt : fs::ListFolder(path);
    };
    ScanRights(*scanner_);
    EXPECT_FALSE(Has("A/~B.xml.copy"));
    EXPECT_EQ(Read("A/~B.xml"), Read("~A.xml"));
    EXPECT_TRUE(Has("~Locked.xml"));  // it lies in the root, which could be listed
    EXPECT_FALSE(Has("Locked/~Inner.xml"));
}

TEST_F(ScanRightsTest, AMissingRootFileIsReportedOnceAndNothingIsCopied) {
    const std::string warning =
        "project 'Demo' cannot open root XML user right file "
        "'~RootRights.xml'";
    f_.Folder("A");
    ScanRights(*scanner_);
    ScanRights(*scanner_);
    EXPECT_FALSE(Has("~A.xml"));
    f_.Log().Drain();
    EXPECT_EQ(f_.Log().Count(warning), 1);

    f_.Put("~RootRights.xml", RightsXml({{"staff", "true", "true"}}));
    ScanRights(*scanner_);
    EXPECT_TRUE(Has("~A.xml"));
    std::filesystem::remove(f_.RootFile("~RootRights.xml"));
    ScanRights(*scanner_);
    f_.Log().Drain();
    EXPECT_EQ(f_.Log().Count(warning), 2);
}

TEST_F(ScanRightsTest, WithoutUserPrivilegesNoRightsFileIsCreated) {
    f_.Project().userPrivileges = false;
    f_.Put("~RootRights.xml", RightsXml({{"staff", "true", "true"}}));
    f_.Folder("A/B");
    ScanRights(*scanner_);
    EXPECT_FALSE(Has("~A.xml"));
    EXPECT_FALSE(Has("A/~B.xml"));
}

TEST_F(ScanRightsTest, NamesThatCannotTravelAndLinksGetNoRightsFile) {
    f_.Put("~RootRights.xml", RightsXml({{"staff", "true", "true"}}));
    f_.Folder("back\\slash");
    f_.Folder("real");
    std::filesystem::create_directory_symlink(f_.RootFile("real"), f_.RootFile("link"));
    ScanRights(*scanner_);
    EXPECT_TRUE(Has("~real.xml"));
    EXPECT_FALSE(Has("~link.xml"));
    EXPECT_FALSE(Has("~back"));  // "\" would have formed a path into a folder "~back"
    EXPECT_FALSE(Has("~back\\slash.xml"));
}

struct UploadFolder {
    std::string name;
    std::vector<GroupText> groups;
};

std::string UploadXml(const std::string& project, const std::vector<UploadFolder>& folders) {
    std::string xml = "<?xml version='1.0' encoding='UTF-8' ?>\n<UserRights>\n<Projectname>" +
                      project + "</Projectname>\n";
    for (std::size_t f = 0; f < folders.size(); ++f) {
        const std::string fe = "Folder" + std::to_string(f + 1);
        xml += "<" + fe + "><Foldername>" + folders[f].name + "</Foldername>";
        for (std::size_t g = 0; g < folders[f].groups.size(); ++g) {
            const auto& gr = folders[f].groups[g];
            const std::string ge = "Group" + std::to_string(g + 1);
            xml += "<" + ge + "><Groupname>" + gr.name + "</Groupname><Visible>" + gr.visible +
                   "</Visible><Write>" + gr.write + "</Write></" + ge + ">";
        }
        xml += "</" + fe + ">\n";
    }
    return xml + "</UserRights>\n";
}

class UpdateRightsTest : public ::testing::Test {
  protected:
    UpdateRightsTest() {
        f_.Project().userPrivileges = true;
        upload_ = f_.Dir() / "Temp/transfer.dat";
    }
    void Upload(const std::string& xml) {
        f_.Dir().Write("Temp/transfer.dat", xml);
        UpdateRightsFromFile(upload_, f_.Table(), f_.Folders(), f_.Log().Target(), clock_);
    }
    std::string Read(const std::string& rel) const { return f_.Dir().Read("root/" + rel); }

    ProjectFixture f_;
    quillbox::test::FakeClock clock_{quillbox::test::LocalTimeAt(2026, 3, 7, 9, 5, 4)};
    std::string upload_;
};

TEST_F(UpdateRightsTest, TargetsOfFoldernames) {
    const std::string root = f_.Root();
    struct Case {
        const char* folderName;
        std::string target;
    };
    const Case cases[] = {
        {"A\\B\\C", root + "\\A\\B\\~C.xml"},
        {"C", root + "\\~C.xml"},
        {"Rootfolder", root + "\\~RootRights.xml"},
        {"RootFolder", root + "\\~RootFolder.xml"},
        // Names that would reach out of the root or into another folder are refused.
        {"..\\outside", ""},
        {"A\\..\\..\\outside", ""},
        {"\\A", ""},
        {"A\\\\B", ""},
        {"A\\", ""},
        {".", ""},
        {"A/B", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RightsUpdateTarget(root, c.folderName), c.target) << c.folderName;
    }
    f_.Folder("real");
    std::filesystem::create_directory_symlink(f_.Dir() / "Temp", f_.RootFile("link"));
    EXPECT_EQ(RightsUpdateTarget(root, "link\\x"), "");
    EXPECT_EQ(RightsUpdateTarget(root, "real\\x"), root + "\\real\\~x.xml");
}

TEST_F(UpdateRightsTest, WritesEveryFolderBacksUpAndRemovesTheUpload) {
    f_.Folder("A/B");
    const std::string upload =
        UploadXml("Demo", {{"A\\B\\C", {{"staff", "true", "false"}, {"guests", "Yes", "y"}}},
                           {"C", {{"staff", "false", "true"}}},
                           {"Rootfolder", {{"staff", "true", "true"}}},
                           {"RootFolder", {{"staff", "true", "false"}}}});
    Upload(upload);

    // The same bytes as the document class writes for the same tree.
    const std::string target = f_.RootFile("A/B/~C.xml");
    XmlConfigDocument dom;
    ASSERT_TRUE(dom.Create(f_.Dir() / "dom.xml", "UserRights"));
    const std::vector<GroupText> groups = {{"staff", "true", "false"}, {"guests", "true", "false"}};
    for (std::size_t k = 0; k < groups.size(); ++k) {
        const std::string g = "Group" + std::to_string(k + 1);
        dom.AppendElement({"UserRights"}, g);
        dom.SetOrAddText({"UserRights", g}, "Groupname", groups[k].name);
        dom.SetOrAddText({"UserRights", g}, "Visible", groups[k].visible);
        dom.SetOrAddText({"UserRights", g}, "Write", groups[k].write);
    }
    ASSERT_TRUE(dom.Save());
    EXPECT_EQ(Read("A/B/~C.xml"), f_.Dir().Read("dom.xml"));

    EXPECT_EQ(Read("~C.xml"), RightsXml({{"staff", "false", "true"}}));
    EXPECT_EQ(Read("~RootRights.xml"), RightsXml({{"staff", "true", "true"}}));
    EXPECT_EQ(Read("~RootFolder.xml"), RightsXml({{"staff", "true", "false"}}));

    EXPECT_FALSE(std::filesystem::exists(upload_));
    EXPECT_EQ(f_.Dir().Read("Backup/2026-03-07_09-05-04_01_UserRigths.xml"), upload);
    f_.Log().Drain();
    EXPECT_EQ(f_.Log().Count("user rights updated"), 1);
}

TEST_F(UpdateRightsTest, ItsFilesStayWhateverTheOrderOfTheFolders) {
    f_.Put("~RootRights.xml", RightsXml({{"staff", "true", "true"}}));
    f_.Folder("A/B/C");
    auto scanner = f_.Scanner();
    ScanRights(*scanner);
    // The child first, then its parent: the parent's file is not newer than the child's.
    Upload(UploadXml(
        "Demo", {{"A\\B", {{"staff", "true", "false"}}}, {"A", {{"staff", "false", "false"}}}}));
    ScanRights(*scanner);
    EXPECT_EQ(Read("A/~B.xml"), RightsXml({{"staff", "true", "false"}}));
    EXPECT_EQ(Read("~A.xml"), RightsXml({{"staff", "false", "false"}}));
    EXPECT_EQ(Read("A/B/~C.xml"), RightsXml({{"staff", "true", "false"}}));  // below B: B's
}

TEST_F(UpdateRightsTest, AnUnknownProjectChangesNothing) {
    f_.Put("~C.xml", "old");
    for (const char* project : {"demo", ""}) {
        Upload(UploadXml(project, {{"C", {{"staff", "true", "true"}}}}));
        EXPECT_EQ(Read("~C.xml"), "old");
        EXPECT_TRUE(std::filesystem::exists(upload_));
    }
    EXPECT_FALSE(std::filesystem::exists(f_.Dir() / "Backup"));
    f_.Log().Drain();
    EXPECT_EQ(f_.Log().Count("user rights updated"), 0);
}

TEST_F(UpdateRightsTest, AFolderThatCannotBeAppliedIsNamedInAWarning) {
    f_.Folder("Shared/Sub");
    Upload(UploadXml("Demo", {{"Shared/Sub", {{"staff", "true", "true"}}},
                              {"Shared\\Sub", {{"staff", "true", "false"}}}}));
    EXPECT_EQ(Read("Shared/~Sub.xml"), RightsXml({{"staff", "true", "false"}}));
    f_.Log().Drain();
    EXPECT_EQ(f_.Log().Count("user rights for folder 'Shared/Sub' not applied: parts must be "
                             "separated by \"\\\" and stay inside the project's root"),
              1);
    EXPECT_EQ(f_.Log().Count("user rights updated"), 1);
}

TEST_F(UpdateRightsTest, AFolderWithoutGroupsKeepsItsFileAndTheListEndsAtAnEmptyName) {
    f_.Put("~Keep.xml", "keep");
    Upload(UploadXml("Demo", {{"Keep", {{"", "true", "true"}, {"staff", "true", "true"}}},
                              {"Next", {{"staff", "true", "true"}}},
                              {"", {{"staff", "true", "true"}}},
                              {"AfterGap", {{"staff", "true", "true"}}}}));
    EXPECT_EQ(Read("~Keep.xml"), "keep");
    EXPECT_TRUE(std::filesystem::exists(f_.RootFile("~Next.xml")));
    EXPECT_FALSE(std::filesystem::exists(f_.RootFile("~AfterGap.xml")));
}

}  // namespace
}  // namespace quillbox::server
