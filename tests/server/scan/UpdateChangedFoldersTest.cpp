// The update of the results from changed folders alone: a folder the tree does not know yet (an
// upload made it) is read from its nearest known ancestor, a folder that cannot be read again
// keeps what it held, and without a walk before it the update asks for one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/Path.h"
#include "server/model/ScanResultFiles.h"
#include "server/scan/ScanProject.h"
#include "server/scan/TreeChanges.h"
#include "server/scan/UpdateChangedFolders.h"
#include "tests/server/ProjectTestSupport.h"

namespace quillbox::server {
namespace {

using test::ProjectFixture;
using test::RightsXml;
namespace fs = platform::fs;

constexpr platform::FileTime kT0 = 133000000000000000ULL;

class UpdateChangedFoldersTest : public ::testing::Test {
  protected:
    UpdateChangedFoldersTest() : scanner_(f_.Scanner()) {
        f_.Put("~RootRights.xml", RightsXml({{"staff", "true", "true"}}));
        f_.Put("a.txt", "a", kT0);
        f_.Put("Only/Sub/d.txt", "d", kT0);
    }
    std::string Result() const {
        std::ifstream in(platform::ToNativePath(ScanResultPath(f_.Folders(), "Demo", "ann")),
                         std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    UpdateOutcome Update(const std::string& folder) {
        TreeChanges changes;
        changes.NoteFolder(folder);
        return UpdateChangedFolders(*scanner_, changes);
    }
    // The result a full walk of the tree as it is now writes.
    std::string FullWalk() {
        auto fresh = f_.Scanner();
        EXPECT_TRUE(ScanProject(*fresh));
        return Result();
    }

    ProjectFixture f_;
    std::unique_ptr<ProjectScanner> scanner_;
};

TEST_F(UpdateChangedFoldersTest, WithoutAWalkBeforeItTheUpdateAsksForOne) {
    EXPECT_EQ(Update(""), UpdateOutcome::NeedsWalk);
    ASSERT_TRUE(ScanProject(*scanner_));
    TreeChanges everything;
    everything.NoteEverything();
    EXPECT_EQ(UpdateChangedFolders(*scanner_, everything), UpdateOutcome::NeedsWalk);
    EXPECT_EQ(Update("Only"), UpdateOutcome::Unchanged);
}

TEST_F(UpdateChangedFoldersTest, AFolderAnUploadMadeIsReadFromItsNearestKnownAncestor) {
    ASSERT_TRUE(ScanProject(*scanner_));
    f_.Put("Only/New/Deeper/n.txt", "n", kT0);
    f_.Put("Only/Sub/e.txt", "e", kT0);  // no one named this folder: it waits for its change
    EXPECT_EQ(Update("Only\\New\\Deeper"), UpdateOutcome::Published);
    const std::string updated = Result();
    EXPECT_NE(updated.find("<Foldername>Only\\New\\Deeper</Foldername>"), std::string::npos);
    EXPECT_EQ(updated.find("e.txt"), std::string::npos);
    EXPECT_EQ(Update("Only\\Sub"), UpdateOutcome::Published);
    EXPECT_EQ(Result(), FullWalk());
}

TEST_F(UpdateChangedFoldersTest, AFolderThatCannotBeReadAgainKeepsWhatItHeld) {
    ASSERT_TRUE(ScanProject(*scanner_));
    const std::string before = Result();
    const std::string only = f_.Root() + "\\Only";
    scanner_->listFolder = [only](const std::string& path) {
        return path == only ? std::nullopt : fs::ListFolder(path);
    };
    f_.Put("Only/gone-from-view.txt", "x", kT0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Update("Only"), UpdateOutcome::Unchanged);
        EXPECT_EQ(Result(), before);
    }
    int warnings = 0;
    for (const auto& e : f_.Log().Drain()) {
        warnings += e.text ==
                    "project 'Demo': folder 'Only' cannot be listed, its last known "
                    "files are kept in the scan";
    }
    EXPECT_EQ(warnings, 1);
    // Its parent's listing still shows it, so it stays while it cannot be read.
    EXPECT_EQ(Update(""), UpdateOutcome::Unchanged);
    EXPECT_EQ(Result(), before);

    scanner_->listFolder = fs::ListFolder;
    EXPECT_EQ(Update("Only"), UpdateOutcome::Published);
    EXPECT_NE(Result().find("gone-from-view.txt"), std::string::npos);
}

}  // namespace
}  // namespace quillbox::server
