// The log manager writes relative to the working directory, so this program changes it.
#include "common/log/LogManager.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <vector>

#include "common/log/LogDisplay.h"
#include "common/log/StderrLogDisplay.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

namespace quillbox {
namespace {

using Variant = LogManager::Variant;

// Generous bound for the log thread to catch up; only a broken manager ever waits this long.
constexpr int kPatienceMs = 10000;

class RecordingDisplay : public LogDisplay {
  public:
    void AddLine(const std::string& line, std::int32_t level) override {
        std::lock_guard lock(m_);
        lines_.push_back(line);
        levels_.push_back(level);
        cv_.notify_all();
    }
    void Show() override {
        std::lock_guard lock(m_);
        ++shows_;
        cv_.notify_all();
    }
    void FileFailed(const Status& failure) override {
        std::lock_guard lock(m_);
        failures_.push_back(failure);
    }
    bool WaitForLines(std::size_t n) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::milliseconds(kPatienceMs),
                            [&] { return lines_.size() >= n; });
    }
    std::vector<std::string> Lines() {
        std::lock_guard lock(m_);
        return lines_;
    }
    std::vector<std::int32_t> Levels() {
        std::lock_guard lock(m_);
        return levels_;
    }
    int Shows() {
        std::lock_guard lock(m_);
        return shows_;
    }
    std::vector<Status> Failures() {
        std::lock_guard lock(m_);
        return failures_;
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> lines_;
    std::vector<std::int32_t> levels_;
    int shows_ = 0;
    std::vector<Status> failures_;
};

class LogManagerTest : public ::testing::Test {
  protected:
    LogManagerTest() : cwd_(dir_.path()) {
        std::filesystem::create_directory(dir_ / "logs");
        clock_.Set(test::LocalTimeAt(2017, 3, 5, 7, 8, 9));
    }

    // Starts the manager and takes its ready message off the owner's queue.
    void StartManager(std::int32_t filter, Variant variant) {
        ASSERT_TRUE(manager_.Start(owner_.Target(), filter, variant, &display_));
        EXPECT_TRUE(owner_.Take(kPatienceMs).has_value());
    }

    std::string Logbook(const char* month = "2017_03") {
        return dir_.Read(std::string("logs/Server Logbook ") + month + ".log");
    }

    test::TempDir dir_;
    test::ScopedWorkdir cwd_;
    test::FakeClock clock_;
    RecordingDisplay display_;
    platform::MessageLoop<LogReady> owner_;
    LogManager manager_{clock_};
};

TEST_F(LogManagerTest, FormatsLinesAndWritesErrorsAndWarningsOnly) {
    StartManager(kLogInfo, Variant::Server);
    LogTarget log = manager_.Target();
    ASSERT_TRUE(log.IsValid());
    log.Error("disk gone");
    log.Warning("Grüße");
    log.Info("Ping handled");
    log.Log(-1, "below");
    manager_.Stop();

    EXPECT_EQ(display_.Lines(), (std::vector<std::string>{
                                    "05.03.17 07:08:09 - Error: disk gone\r\n",
                                    "05.03.17 07:08:09 - Warning: Grüße\r\n",
                                    "05.03.17 07:08:09 - Info: Ping handled\r\n",
                                    "05.03.17 07:08:09 - : below\r\n",
                                }));
    EXPECT_EQ(display_.Levels(), (std::vector<std::int32_t>{0, 1, 2, -1}));
    EXPECT_EQ(Logbook(),
              "05.03.17 07:08:09 - Error: disk gone\r\n"
              "05.03.17 07:08:09 - Warning: Gr\xFC\xDF"
              "e\r\n");
    EXPECT_TRUE(display_.Failures().empty());
    EXPECT_FALSE(manager_.Target().IsValid());
}

struct FilterCase {
    std::int32_t filter;
    std::vector<std::string> shownWords;
};

class LogManagerFilter : public LogManagerTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(LogManagerFilter, ShowsWhatPassesTheFilterAndWritesTheLogbookRegardless) {
    StartManager(GetParam().filter, Variant::Server);
    LogTarget log = manager_.Target();
    log.Error("e");
    log.Warning("w");
    log.Info("i");
    log.Log(5, "five");
    manager_.Stop();

    std::vector<std::string> expected;
    for (const std::string& word : GetParam().shownWords) {
        expected.push_back("05.03.17 07:08:09 - " + word + "\r\n");
    }
    EXPECT_EQ(display_.Lines(), expected);
    EXPECT_EQ(Logbook(),
              "05.03.17 07:08:09 - Error: e\r\n"
              "05.03.17 07:08:09 - Warning: w\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Filters, LogManagerFilter,
    ::testing::Values(FilterCase{0, {"Error: e"}}, FilterCase{1, {"Error: e", "Warning: w"}},
                      FilterCase{2, {"Error: e", "Warning: w", "Info: i"}},
                      FilterCase{5, {"Error: e", "Warning: w", "Info: i", ": five"}}));

TEST_F(LogManagerTest, FilterChangesApplyToLaterEntriesOnly) {
    StartManager(kLogInfo, Variant::Server);
    LogTarget log = manager_.Target();
    log.Info("before");
    ASSERT_TRUE(display_.WaitForLines(1));
    manager_.SetLevelFilter(kLogError);
    EXPECT_EQ(manager_.LevelFilter(), kLogError);
    log.Info("after");
    log.Error("err");
    manager_.Stop();
    EXPECT_EQ(display_.Lines(), (std::vector<std::string>{
                                    "05.03.17 07:08:09 - Info: before\r\n",
                                    "05.03.17 07:08:09 - Error: err\r\n",
                                }));
}

TEST_F(LogManagerTest, TimeStampFieldsHaveTwoDigits) {
    clock_.Set(test::LocalTimeAt(2009, 12, 31, 23, 0, 5));
    StartManager(kLogInfo, Variant::Server);
    manager_.Target().Info("x");
    manager_.Stop();
    EXPECT_EQ(display_.Lines(), std::vector<std::string>{"31.12.09 23:00:05 - Info: x\r\n"});
}

TEST_F(LogManagerTest, NewMonthOpensANewLogbook) {
    clock_.Set(test::LocalTimeAt(2017, 3, 31, 23, 59, 59));
    StartManager(kLogInfo, Variant::Server);
    LogTarget log = manager_.Target();
    log.Error("march");
    ASSERT_TRUE(display_.WaitForLines(1));
    clock_.Set(test::LocalTimeAt(2017, 4, 1, 0, 0, 0));
    log.Error("april");
    manager_.Stop();

    EXPECT_EQ(Logbook("2017_03"), "31.03.17 23:59:59 - Error: march\r\n");
    EXPECT_EQ(Logbook("2017_04"), "01.04.17 00:00:00 - Error: april\r\n");
}

TEST_F(LogManagerTest, LogbookIsAppendedNeverTruncated) {
    dir_.Write("logs/Server Logbook 2017_03.log", "earlier\r\n");
    StartManager(kLogError, Variant::Server);
    manager_.Target().Warning("later");
    manager_.Stop();
    EXPECT_EQ(Logbook(), "earlier\r\n05.03.17 07:08:09 - Warning: later\r\n");
}

TEST_F(LogManagerTest, ClientWritesUserActivityAndNeverShowsIt) {
    StartManager(kLogInfo, Variant::Client);
    LogTarget log = manager_.Target();
    log.LogUser("File a.txt sent");
    // Posted to the queue itself, as LogUser does.
    manager_.WindowTarget().Post(UserActivityEntry{"File b.txt deleted"});
    manager_.Stop();

    EXPECT_EQ(dir_.Read("logs/Client User 2017_03.log"),
              "05.03.17 07:08:09 - File a.txt sent\r\n"
              "05.03.17 07:08:09 - File b.txt deleted\r\n");
    EXPECT_TRUE(display_.Lines().empty());
    EXPECT_FALSE(std::filesystem::exists(dir_ / "logs/Server Logbook 2017_03.log"));
}

TEST_F(LogManagerTest, ServerIgnoresUserActivity) {
    StartManager(kLogInfo, Variant::Server);
    manager_.Target().LogUser("File a.txt sent");
    manager_.Stop();
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "logs"));
    EXPECT_TRUE(display_.Lines().empty());
}

TEST_F(LogManagerTest, ServerCloseEndsTheThreadAfterEarlierEntries) {
    StartManager(kLogInfo, Variant::Server);
    EXPECT_TRUE(manager_.IsRunning());
    manager_.Target().Warning("Server application terminated");
    ASSERT_TRUE(manager_.WindowTarget().Post(CloseLog{}));
    ASSERT_TRUE(manager_.WaitFinished(kPatienceMs));
    EXPECT_FALSE(manager_.IsRunning());
    EXPECT_EQ(Logbook(), "05.03.17 07:08:09 - Warning: Server application terminated\r\n");
    // Entries after the close are never handled, and stopping afterwards is harmless.
    manager_.Target().Error("late");
    manager_.Stop();
    manager_.Stop();
    EXPECT_EQ(display_.Lines().size(), 1u);
}

TEST_F(LogManagerTest, ClientHasNoCloseMessage) {
    StartManager(kLogInfo, Variant::Client);
    manager_.WindowTarget().Post(CloseLog{});
    manager_.Target().Error("still here");
    ASSERT_TRUE(display_.WaitForLines(1));
    EXPECT_TRUE(manager_.IsRunning());
    manager_.Stop();
    EXPECT_FALSE(manager_.IsRunning());
    EXPECT_EQ(Logbook(), "05.03.17 07:08:09 - Error: still here\r\n");
}

TEST_F(LogManagerTest, ShowReachesTheDisplay) {
    StartManager(kLogInfo, Variant::Server);
    manager_.WindowTarget().Post(ShowLogWindow{});
    manager_.Stop();
    EXPECT_EQ(display_.Shows(), 1);
}

TEST_F(LogManagerTest, FailuresToOpenReachTheDisplayOnlyUntilTheFirstSuccessfulOpen) {
    std::filesystem::remove(dir_ / "logs");
    StartManager(kLogInfo, Variant::Server);
    LogTarget log = manager_.Target();
    log.Error("one");
    log.Warning("two");
    ASSERT_TRUE(display_.WaitForLines(2));
    std::filesystem::create_directory(dir_ / "logs");
    log.Error("three");
    ASSERT_TRUE(display_.WaitForLines(3));
    std::filesystem::remove_all(dir_ / "logs");
    log.Error("four");
    manager_.Stop();

    const std::string text =
        "'Ungültiger Pfad' beim Zugriff auf die Datei '.\\logs\\Server Logbook 2017_03.log'";
    const std::vector<Status> failures = display_.Failures();
    ASSERT_EQ(failures.size(), 2u);
    for (const Status& failure : failures) {
        EXPECT_EQ(failure.Message(), text);
        EXPECT_EQ(failure.Errno(), ENOENT);
    }
    // A failed open skips only the file; the lines are still shown.
    EXPECT_EQ(display_.Lines().size(), 4u);

    // A new run tells again.
    StartManager(kLogInfo, Variant::Server);
    manager_.Target().Error("five");
    manager_.Stop();
    EXPECT_EQ(display_.Failures().size(), 3u);
}

TEST_F(LogManagerTest, StartTwiceIsRefusedAndStopRestarts) {
    StartManager(kLogInfo, Variant::Server);
    EXPECT_FALSE(manager_.Start(owner_.Target(), kLogInfo, Variant::Server, &display_));
    LogTarget first = manager_.Target();
    manager_.Stop();
    EXPECT_FALSE(first.IsValid());
    first.Error("dropped");  // no manager: silently dropped

    StartManager(kLogError, Variant::Server);
    EXPECT_EQ(manager_.LevelFilter(), kLogError);
    manager_.Target().Error("second run");
    manager_.Stop();
    EXPECT_EQ(Logbook(), "05.03.17 07:08:09 - Error: second run\r\n");
}

TEST_F(LogManagerTest, DestructorStopsARunningManager) {
    {
        LogManager local(clock_);
        ASSERT_TRUE(local.Start(owner_.Target(), kLogInfo, Variant::Client, nullptr));
        local.Target().Error("without display");
    }
    EXPECT_EQ(Logbook(), "05.03.17 07:08:09 - Error: without display\r\n");
}

TEST_F(LogManagerTest, ManyProducersLoseNothing) {
    StartManager(kLogError, Variant::Server);
    LogTarget log = manager_.Target();
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t) {
        producers.emplace_back([log, t] {
            for (int i = 0; i < 50; ++i) {
                log.Warning("t" + std::to_string(t));
            }
        });
    }
    for (auto& p : producers) {
        p.join();
    }
    manager_.Stop();
    const std::string book = Logbook();
    std::size_t lines = 0;
    for (std::size_t i = book.find("\r\n"); i != std::string::npos; i = book.find("\r\n", i + 2)) {
        ++lines;
    }
    EXPECT_EQ(lines, 200u);
}

TEST(LogManagerNames, MonthlyFileNames) {
    platform::LocalTime t;
    t.year = 2017;
    t.month = 4;
    EXPECT_EQ(LogManager::LogbookFileName(t), ".\\logs\\Server Logbook 2017_04.log");
    EXPECT_EQ(LogManager::UserActivityFileName(t), ".\\logs\\Client User 2017_04.log");
    t.month = 11;
    EXPECT_EQ(LogManager::LogbookFileName(t), ".\\logs\\Server Logbook 2017_11.log");
}

TEST(StderrLogDisplayTest, WritesTheLineWithAPlainLineFeed) {
    StderrLogDisplay display;
    ::testing::internal::CaptureStderr();
    display.AddLine("05.03.17 07:08:09 - Error: x\r\n", kLogError);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "05.03.17 07:08:09 - Error: x\n");
}

}  // namespace
}  // namespace quillbox
