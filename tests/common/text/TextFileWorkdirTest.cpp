// TextFile with relative paths; changes the working directory, so it is a test program of its own.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/text/TextFile.h"
#include "support/TempDir.h"

namespace quillbox {
namespace {

TEST(TextFileWorkdirTest, RelativePathsWithBackslashesUseTheWorkingDirectory) {
    test::TempDir dir;
    test::ScopedWorkdir cwd(dir.path());

    EXPECT_TRUE(TextFile::CreateFolderPath(".\\Temp"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Temp"));
    EXPECT_TRUE(TextFile::CreateFolderPath(".\\Temp"));

    EXPECT_TRUE(TextFile::CreateFolderPath(".\\logs\\old"));
    TextFile f;
    ASSERT_TRUE(f.Open(".\\logs\\old\\x.log",
                       TextFile::modeCreate | TextFile::modeNoTruncate | TextFile::modeWrite));
    EXPECT_TRUE(f.WriteLine("x"));
    f.Close();
    EXPECT_EQ(dir.Read("logs/old/x.log"), "x\r\n");
    EXPECT_EQ(f.GetFileLength(".\\logs\\old\\x.log"), 3);
}

}  // namespace
}  // namespace quillbox
