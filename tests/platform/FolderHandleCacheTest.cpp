// Held folders keep the guarantees of a walk from the root: a folder swapped for a link, or moved
// away, after its handle was taken is refused (or opened afresh) at its next use, and nothing
// lands behind the link or in the moved folder; a file written under a temporary name reaches
// its own name only whole, through the rename.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/FolderHandleCache.h"
#include "support/TempDir.h"

namespace quillbox::platform {
namespace {

class FolderHandleCacheTest : public ::testing::Test {
  protected:
    FolderHandleCacheTest() {
        dir_.Write("root/Docs/Deep/a.txt", "inside");
        std::filesystem::create_directories(dir_ / "outside/Docs/Deep");
    }
    std::string Root() const { return dir_ / "root"; }
    std::string In(const std::string& rel) const { return Root() + "\\" + rel; }
    FileError Create(FolderHandleCache& folders, const std::string& rel, File& file) {
        File::Mode mode;
        mode.access = File::Access::Write;
        mode.create = true;
        mode.createOnly = true;
        return folders.Open(In(rel), mode, file);
    }
    bool OutsideIsEmpty() const {
        return std::filesystem::is_empty(dir_ / "outside/Docs/Deep") &&
               !std::filesystem::exists(dir_ / "outside/Docs/b.txt");
    }

    test::TempDir dir_;
};

TEST_F(FolderHandleCacheTest, AFolderSwappedForALinkMidCycleIsRefused) {
    FolderHandleCache folders(Root());
    File file;
    ASSERT_EQ(Create(folders, "Docs\\Deep\\~b.part", file), FileError::None);
    file.Write("b", 1);
    file.Close();
    ASSERT_TRUE(folders.Move(In("Docs\\Deep\\~b.part"), In("Docs\\Deep\\b.txt")));

    // Docs (an upper folder of the held ones) becomes a link to a tree of the same shape.
    std::filesystem::rename(dir_ / "root/Docs", dir_ / "moved");
    std::filesystem::create_directory_symlink(dir_ / "outside/Docs", dir_ / "root/Docs");
    EXPECT_EQ(Create(folders, "Docs\\Deep\\c.txt", file), FileError::AccessDenied);
    File::Mode read;
    EXPECT_EQ(folders.Open(In("Docs\\Deep\\b.txt"), read, file), FileError::AccessDenied);
    EXPECT_FALSE(folders.Delete(In("Docs\\Deep\\b.txt")));
    EXPECT_TRUE(OutsideIsEmpty());
    // Nor did anything go to the folder the handles were taken of, now moved away.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "moved/Deep/c.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "moved/Deep/b.txt"));

    // A real folder back in its place is opened afresh and serves again.
    std::filesystem::remove(dir_ / "root/Docs");
    std::filesystem::create_directories(dir_ / "root/Docs/Deep");
    EXPECT_EQ(Create(folders, "Docs\\Deep\\c.txt", file), FileError::None);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "root/Docs/Deep/c.txt"));
}

TEST_F(FolderHandleCacheTest, AHalfWrittenFileNeverReachesItsNameThroughASwappedFolder) {
    FolderHandleCache folders(Root());
    File file;
    ASSERT_EQ(Create(folders, "Docs\\~b.part", file), FileError::None);
    file.Write("half", 4);
    // The folder the temporary file sits in is replaced by a link before the rename.
    std::filesystem::rename(dir_ / "root/Docs", dir_ / "moved");
    std::filesystem::create_directory_symlink(dir_ / "outside/Docs", dir_ / "root/Docs");
    EXPECT_FALSE(folders.Move(In("Docs\\~b.part"), In("Docs\\b.txt")));
    EXPECT_FALSE(folders.Move(In("Docs\\~b.part"), In("b.txt")));
    file.Close();
    EXPECT_TRUE(OutsideIsEmpty());
    EXPECT_FALSE(std::filesystem::exists(dir_ / "moved/b.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "root/b.txt"));
    // A link planted where the file goes is not followed either: O_EXCL refuses it.
    std::filesystem::remove(dir_ / "root/Docs");
    std::filesystem::create_directories(dir_ / "root/Docs");
    std::filesystem::create_symlink(dir_ / "outside/Docs/b.txt", dir_ / "root/Docs/~b.part");
    EXPECT_NE(Create(folders, "Docs\\~b.part", file), FileError::None);
    EXPECT_TRUE(OutsideIsEmpty());
}

TEST_F(FolderHandleCacheTest, FoldersAreMadeAndPathsOutsideTheRootRefused) {
    FolderHandleCache folders(Root());
    int fd = -1;
    std::string name;
    EXPECT_EQ(folders.Parent(In("New\\Deeper\\x.txt"), fd, name), FileError::BadPath);
    EXPECT_EQ(folders.Parent(In("New\\Deeper\\x.txt"), fd, name, true), FileError::None);
    EXPECT_EQ(name, "x.txt");
    EXPECT_TRUE(fs::IsFolder(dir_ / "root/New/Deeper"));
    EXPECT_EQ(folders.Parent(dir_ / "outside/Docs/b.txt", fd, name), FileError::AccessDenied);
    File file;
    ASSERT_EQ(Create(folders, "New\\~x.part", file), FileError::None);
    file.Close();
    // Across folders too.
    EXPECT_TRUE(folders.Move(In("New\\~x.part"), In("Docs\\Deep\\x.txt")));
    EXPECT_TRUE(fs::IsFile(dir_ / "root/Docs/Deep/x.txt"));
}

TEST_F(FolderHandleCacheTest, AMoveIfFreeTakesOnlyAFreeName) {
    FolderHandleCache folders(Root());
    File file;
    ASSERT_EQ(Create(folders, "Docs\\Deep\\~n.part", file), FileError::None);
    file.Write("new", 3);
    file.Close();
    EXPECT_FALSE(folders.MoveIfFree(In("Docs\\Deep\\~n.part"), In("Docs\\Deep\\a.txt")));
    EXPECT_EQ(dir_.Read("root/Docs/Deep/a.txt"), "inside");
    EXPECT_FALSE(folders.MoveIfFree(In("Docs\\Deep\\~n.part"), In("Docs\\n.txt")));
    EXPECT_TRUE(folders.MoveIfFree(In("Docs\\Deep\\~n.part"), In("Docs\\Deep\\n.txt")));
    EXPECT_EQ(dir_.Read("root/Docs/Deep/n.txt"), "new");
    EXPECT_FALSE(fs::Exists(dir_ / "root/Docs/Deep/~n.part"));
}

}  // namespace
}  // namespace quillbox::platform
