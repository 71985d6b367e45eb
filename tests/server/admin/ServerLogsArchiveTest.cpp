// The log archive for the remote tool: which files it holds, in which order, and the early end
// when the server stops.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "common/zip/ZipArchiveReader.h"
#include "server/admin/ServerLogsArchive.h"
#include "support/TempDir.h"

namespace quillbox::server {
namespace {

namespace fs = std::filesystem;

class LogsArchiveTest : public ::testing::Test {
  protected:
    LogsArchiveTest() {
        dir.Write("Config/QuillboxServer.xml", "<QuillboxServer_Config/>");
        dir.Write("Config/Scanresult_B_bob.xml", "b");
        dir.Write("Config/Scanresult_A_ann.xml", "a");
        dir.Write("Config/Scanresult_A_ann.xml.old", "old");
        dir.Write("Config/Scanresult_empty.xml", "");
        dir.Write("Config/ObsoleteFolders.xml", "<ObsoleteFolders/>");
        fs::create_directories(dir / "Config/Scanresult_folder.xml");
        dir.Write("logs/Server Logbook 2026_12.log", "log line");
        dir.Write("logs/Connections 2026_12.log", "connections");
        dir.Write("logs/empty.log", "");
        dir.Write("logs/sub/inner.log", "inner");
        dir.Write("elsewhere/secret.txt", "not for the archive");
        fs::create_symlink(dir / "elsewhere/secret.txt", dir / "logs/link.log");
        sources = {dir / "Config/QuillboxServer.xml", dir / "Config", dir / "logs"};
    }

    // Entry names in archive order, and each entry's content.
    std::vector<std::pair<std::string, std::string>> Read(const std::string& archive) const {
        std::vector<std::pair<std::string, std::string>> out;
        ZipArchiveReader zip;
        if (zip.Open(archive).Code() != kZipOk) {
            return out;
        }
        for (int i = 0; i < zip.EntryCount(); ++i) {
            const std::string target = dir / ("x/" + std::to_string(i));
            zip.Extract(i, target);
            out.emplace_back(zip.Entry(i)->name, dir.Read("x/" + std::to_string(i)));
        }
        return out;
    }

    quillbox::test::TempDir dir;
    ServerLogsSources sources;
    std::atomic<bool> stopping{false};
};

TEST_F(LogsArchiveTest, ConfigurationThenScanResultsThenLogs) {
    dir.Write("Temp/serverlogs.zip", "an older archive");
    const auto names = BuildServerLogsArchive(dir / "Temp/serverlogs.zip", sources, stopping);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"QuillboxServer.xml", "<QuillboxServer_Config/>"},
        {"Scanresult_A_ann.xml", "a"},
        {"Scanresult_B_bob.xml", "b"},
        {"Connections 2026_12.log", "connections"},
        {"Server Logbook 2026_12.log", "log line"},
    };
    EXPECT_EQ(Read(dir / "Temp/serverlogs.zip"), expected);
    ASSERT_EQ(names.size(), expected.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i], expected[i].first);
    }
}

TEST_F(LogsArchiveTest, StoppingServerEndsTheListings) {
    stopping = true;
    BuildServerLogsArchive(dir / "serverlogs.zip", sources, stopping);
    const auto entries = Read(dir / "serverlogs.zip");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, "QuillboxServer.xml");
}

TEST_F(LogsArchiveTest, MissingSourcesGiveAnArchiveWithFewerEntries) {
    sources = {dir / "none.xml", dir / "no-config", dir / "no-logs"};
    EXPECT_TRUE(BuildServerLogsArchive(dir / "serverlogs.zip", sources, stopping).empty());
    // Still an archive the remote tool can fetch: only the end record.
    EXPECT_EQ(fs::file_size(dir / "serverlogs.zip"), 22u);
}

}  // namespace
}  // namespace quillbox::server
