#include "common/log/HeldLogFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "platform/File.h"
#include "support/TempDir.h"

namespace quillbox {
namespace {

using platform::File;
using platform::FileError;

File::Mode Locking(File::Share share) {
    File::Mode mode;
    mode.share = share;
    return mode;
}

TEST(HeldLogFileTest, AppendsOwnerOnlyLinesAndFollowsTheName) {
    test::TempDir dir;
    const std::string name = dir.Write("a.log", "earlier\r\n");
    ::chmod(name.c_str(), 0644);
    HeldLogFile log;
    ASSERT_TRUE(log.Append(name, "one").Ok());
    EXPECT_EQ(std::filesystem::status(name).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Moved away (or removed) while held: the next line starts a new file under the name.
    std::filesystem::rename(name, dir.path() + "/moved.log");
    ASSERT_TRUE(log.Append(name, "two").Ok());
    // A new name (the next month) leaves the old file alone.
    ASSERT_TRUE(log.Append(dir.path() + "/b.log", "three").Ok());
    ASSERT_TRUE(log.Append(name, "four").Ok());
    log.Close();

    EXPECT_EQ(dir.Read("moved.log"), "earlier\r\none\r\n");
    EXPECT_EQ(dir.Read("a.log"), "two\r\nfour\r\n");
    EXPECT_EQ(dir.Read("b.log"), "three\r\n");
}

TEST(HeldLogFileTest, HoldsTheLockOnlyAroundALine) {
    test::TempDir dir;
    const std::string name = dir.path() + "/a.log";
    HeldLogFile log;
    ASSERT_TRUE(log.Append(name, "one").Ok());
    {
        // Between lines a reader that keeps writers out (the logs archive) gets in...
        File reader;
        ASSERT_EQ(reader.Open(name, Locking(File::Share::DenyWrite)), FileError::None);
        // ...and while it reads, a line is refused rather than written under it.
        const Status refused = log.Append(name, "two");
        EXPECT_FALSE(refused.Ok());
        EXPECT_EQ(refused.Code(), static_cast<int>(FileError::SharingViolation));
    }
    ASSERT_TRUE(log.Append(name, "three").Ok());
    log.Close();
    EXPECT_EQ(dir.Read("a.log"), "one\r\nthree\r\n");
}

TEST(HeldLogFileTest, AMissingFolderIsAFailureToOpenEveryTime) {
    test::TempDir dir;
    const std::string name = dir.path() + "/logs/a.log";
    HeldLogFile log;
    EXPECT_EQ(log.Append(name, "one").Errno(), ENOENT);
    std::filesystem::create_directory(dir.path() + "/logs");
    EXPECT_TRUE(log.Append(name, "two").Ok());
    std::filesystem::remove_all(dir.path() + "/logs");
    EXPECT_EQ(log.Append(name, "three").Errno(), ENOENT);
}

}  // namespace
}  // namespace quillbox
