// The lock that the server and the administration commands take around writing the
// configuration: one holder at a time, a bounded wait, and the lock gone with its holder.
#include "platform/FileLock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "support/TempDir.h"

namespace quillbox::platform {
namespace {

TEST(FileLockTest, OneHolderAtATimeAndAWaitThatEnds) {
    test::TempDir dir;
    const std::string path = dir / "config.lock";
    auto first = std::make_unique<FileLock>(path, 0);
    ASSERT_TRUE(first->Held());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    for (const int waitMs : {0, 30}) {
        SCOPED_TRACE(waitMs);
        const FileLock second(path, waitMs);
        EXPECT_FALSE(second.Held());
    }
    first.reset();
    const FileLock again(path, 0);
    EXPECT_TRUE(again.Held());

    const FileLock nowhere(dir / "missing-folder/config.lock", 0);
    EXPECT_FALSE(nowhere.Held());
}

}  // namespace
}  // namespace quillbox::platform
