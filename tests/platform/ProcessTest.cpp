#include "platform/Process.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TempDir.h"

namespace quillbox::platform {
namespace {

TEST(ProcessTest, ExecutableFolderHoldsThisProgram) {
    const std::string folder = ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_NE(folder.back(), '/');
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "platform_ProcessTest"));
}

TEST(ProcessTest, ChangeDirectoryAcceptsBothSeparators) {
    quillbox::test::TempDir dir;
    std::filesystem::create_directories(dir / "a/b");
    const std::string before = CurrentDirectory();
    ASSERT_FALSE(before.empty());

    ASSERT_TRUE(ChangeDirectory(dir.path() + "\\a\\b"));
    EXPECT_EQ(std::filesystem::path(CurrentDirectory()), std::filesystem::canonical(dir / "a/b"));
    ASSERT_TRUE(ChangeDirectory(".\\.."));
    EXPECT_EQ(std::filesystem::path(CurrentDirectory()), std::filesystem::canonical(dir / "a"));
    EXPECT_FALSE(ChangeDirectory(dir / "missing"));
    EXPECT_EQ(std::filesystem::path(CurrentDirectory()), std::filesystem::canonical(dir / "a"));

    ASSERT_TRUE(ChangeDirectory(before));
    EXPECT_EQ(CurrentDirectory(), before);
}

}  // namespace
}  // namespace quillbox::platform
