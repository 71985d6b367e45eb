// The monthly user-activity file: its line format, the month chosen by each line's own time, and
// concurrent writers that lose no line.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

#include "server/logs/UserActivityLog.h"
#include "support/TempDir.h"
#include "tests/server/ServerTestSupport.h"

namespace quillbox::server {
namespace {

class UserActivityLogTest : public ::testing::Test {
  protected:
    UserActivityLogTest() : workdir_(dir_.path()), clock_(test::At(2026, 1, 31, 23, 59, 59)) {
        std::filesystem::create_directories(dir_ / "logs");
    }
    quillbox::test::TempDir dir_;
    quillbox::test::ScopedWorkdir workdir_;
    test::FakeClock clock_;
};

TEST_F(UserActivityLogTest, EachLineGoesIntoTheFileOfItsOwnMonth) {
    UserActivityLog log(clock_);
    log.Write("User ann logged in on project Alpha from IP 10.0.0.1 at Port 5000");
    clock_.Set(test::At(2026, 2, 1, 0, 0, 0));
    log.Write("second");
    EXPECT_EQ(dir_.Read("logs/Server UserLog 2026_01.log"),
              "31.01.26 23:59:59: User ann logged in on project Alpha from IP 10.0.0.1 at Port "
              "5000\r\n");
    EXPECT_EQ(dir_.Read("logs/Server UserLog 2026_02.log"), "01.02.26 00:00:00: second\r\n");
}

TEST_F(UserActivityLogTest, LinesAreAppendedAndEightBit) {
    dir_.Write("logs/Server UserLog 2026_01.log", "old line\r\n");
    UserActivityLog log(clock_);
    log.Write("caf\xC3\xA9");  // U+00E9 becomes the single byte 0xE9
    EXPECT_EQ(dir_.Read("logs/Server UserLog 2026_01.log"),
              "old line\r\n31.01.26 23:59:59: caf\xE9\r\n");
}

TEST_F(UserActivityLogTest, ConcurrentWritersLoseNoLine) {
    UserActivityLog log(clock_);
    constexpr int kThreads = 16;
    constexpr int kLines = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kLines; ++i) {
                log.Write("writer " + std::to_string(t) + " line " + std::to_string(i));
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    std::istringstream in(dir_.Read("logs/Server UserLog 2026_01.log"));
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        ++count;
        EXPECT_EQ(line.rfind("31.01.26 23:59:59: writer ", 0), 0u) << line;
        EXPECT_EQ(line.back(), '\r');
    }
    EXPECT_EQ(count, kThreads * kLines);
}

TEST_F(UserActivityLogTest, AMissingLogsFolderLosesTheLineSilently) {
    std::filesystem::remove_all(dir_ / "logs");
    UserActivityLog log(clock_);
    log.Write("lost");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "logs"));
}

}  // namespace
}  // namespace quillbox::server
