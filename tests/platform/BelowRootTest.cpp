// Paths below a root reached without following links: a symbolic link put where a folder of the
// path or the file itself was (as one swapped in between a check and the use would be) is
// refused by every operation, and nothing behind the link is read, written, made or removed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/BelowRoot.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"

namespace quillbox::platform {
namespace {

class BelowRootTest : public ::testing::Test {
  public:  // the cases below reach them through a reference
    BelowRootTest() {
        dir_.Write("root/Docs/a.txt", "inside");
        dir_.Write("outside/a.txt", "outside");
        dir_.Write("outside/Docs/a.txt", "outside");
    }
    std::string Root() const { return dir_ / "root"; }
    // The folder Docs (or the file Docs/a.txt) becomes a link to the same name outside.
    void SwapInLink(const std::string& rel) {
        std::filesystem::remove_all(dir_ / ("root/" + rel));
        std::filesystem::create_symlink(dir_ / ("outside/" + rel), dir_ / ("root/" + rel));
    }
    FileError Open(const std::string& rel, File::Access access, std::string* content = nullptr) {
        File file;
        File::Mode mode;
        mode.access = access;
        mode.create = access != File::Access::Read;
        const FileError e = file.OpenBelow(Root(), Root() + "\\" + rel, mode);
        if (e == FileError::None && access != File::Access::Read) {
            file.Write("new", 3);
        }
        if (e == FileError::None && content != nullptr) {
            char buffer[64];
            std::size_t got = 0;
            file.Read(buffer, sizeof buffer, got);
            content->assign(buffer, got);
        }
        return e;
    }

    test::TempDir dir_;
};

TEST_F(BelowRootTest, PlainPathsWork) {
    std::string content;
    EXPECT_EQ(Open("Docs\\a.txt", File::Access::Read, &content), FileError::None);
    EXPECT_EQ(content, "inside");
    EXPECT_TRUE(fs::CreateFolderPathBelow(Root(), Root() + "\\New\\Deeper"));
    EXPECT_EQ(Open("New\\Deeper\\b.txt", File::Access::Write), FileError::None);
    EXPECT_TRUE(fs::MoveBelow(Root(), Root() + "\\New\\Deeper\\b.txt", Root() + "\\Docs\\a.txt"));
    EXPECT_EQ(dir_.Read("root/Docs/a.txt"), "new");
    EXPECT_TRUE(fs::DeleteBelow(Root(), Root() + "\\Docs\\a.txt"));
    EXPECT_FALSE(fs::Exists(dir_ / "root/Docs/a.txt"));
    // Nothing outside the root is reached through these calls at all.
    EXPECT_EQ(Open("..\\outside\\a.txt", File::Access::Read), FileError::AccessDenied);
}

TEST_F(BelowRootTest, ALinkWhereAFolderOrTheFileWasIsRefused) {
    struct Case {
        const char* what;
        const char* swapped;
        std::function<bool(BelowRootTest&)> refused;
    };
    const std::string root = Root();
    const std::vector<Case> cases = {
        {"read through a folder link", "Docs",
         [](BelowRootTest& t) {
             return t.Open("Docs\\a.txt", File::Access::Read) == FileError::AccessDenied;
         }},
        {"write through a folder link", "Docs",
         [](BelowRootTest& t) {
             return t.Open("Docs\\a.txt", File::Access::Write) == FileError::AccessDenied;
         }},
        {"read a file that became a link", "Docs/a.txt",
         [](BelowRootTest& t) {
             return t.Open("Docs\\a.txt", File::Access::Read) == FileError::AccessDenied;
         }},
        {"write a file that became a link", "Docs/a.txt",
         [](BelowRootTest& t) {
             return t.Open("Docs\\a.txt", File::Access::Write) == FileError::AccessDenied;
         }},
        {"delete through a folder link", "Docs",
         [root](BelowRootTest&) { return !fs::DeleteBelow(root, root + "\\Docs\\a.txt"); }},
        {"rename over a file behind a folder link", "Docs",
         [root](BelowRootTest& t) {
             t.dir_.Write("root/new.txt", "new");
             return !fs::MoveBelow(root, root + "\\new.txt", root + "\\Docs\\a.txt");
         }},
        {"make folders behind a folder link", "Docs",
         [root](BelowRootTest& t) {
             return !fs::CreateFolderPathBelow(root, root + "\\Docs\\Made") &&
                    !fs::Exists(t.dir_ / "outside/Docs/Made");
         }},
    };
    for (const Case& c : cases) {
        dir_.Write("root/Docs/a.txt", "inside");
        SwapInLink(c.swapped);
        EXPECT_TRUE(c.refused(*this)) << c.what;
        EXPECT_EQ(dir_.Read("outside/a.txt"), "outside") << c.what;
        EXPECT_EQ(dir_.Read("outside/Docs/a.txt"), "outside") << c.what;
        std::filesystem::remove(dir_ / ("root/" + std::string(c.swapped)));
        std::filesystem::create_directories(dir_ / "root/Docs");
    }
}

}  // namespace
}  // namespace quillbox::platform
