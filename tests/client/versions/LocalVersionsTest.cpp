// Where a step's replaced or deleted file went is told for that step's file only, on the thread
// that carried it: a step that kept nothing never names an earlier one's copy.
#include "client/versions/LocalVersions.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/FileSystem.h"
#include "support/FakeClock.h"
#include "support/LogQueue.h"
#include "support/TempDir.h"

namespace quillbox::client {
namespace {

TEST(LocalVersionsTest, TheKeptCopyIsToldForItsOwnFileAndThreadOnly) {
    test::TempDir dir;
    test::FakeClock clock{test::LocalTimeAt(2026, 12, 25, 2, 55, 0)};
    test::LogQueue log;
    LocalVersions versions(VersionStore(dir / "Versions/P", {}, clock), log.Target());

    ASSERT_TRUE(versions.BeforeReplace("Docs", "a.txt", dir.Write("root/Docs/a.txt", "old a")));
    versions.AfterReplace(true);
    const std::string kept = versions.LastKept("Docs", "a.txt");
    ASSERT_FALSE(kept.empty());
    std::string content;
    ASSERT_TRUE(platform::fs::ReadWholeFile(kept, content)) << kept;
    EXPECT_EQ(content, "old a");

    // The next download of this thread replaced nothing: it hears of no copy.
    EXPECT_EQ(versions.LastKept("Docs", "b.txt"), "");
    // Another lane asks about its own steps only.
    std::string other = "unset";
    std::thread([&] { other = versions.LastKept("Docs", "a.txt"); }).join();
    EXPECT_EQ(other, "");

    // A replacement that did not happen leaves nothing kept and nothing to name.
    ASSERT_TRUE(versions.BeforeReplace("Docs", "c.txt", dir.Write("root/Docs/c.txt", "c")));
    versions.AfterReplace(false);
    EXPECT_EQ(versions.LastKept("Docs", "c.txt"), "");
    EXPECT_EQ(versions.LastKept("Docs", "a.txt"), "");
}

}  // namespace
}  // namespace quillbox::client
