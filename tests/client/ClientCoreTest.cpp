// The client core in its working folder (this program changes the working directory): a --once
// round against the fake server and its exit codes, the password stored after the server
// accepted it, the minute timer and the shutdown question.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "client/ClientCore.h"
#include "client/ClientCoreMessages.h"
#include "client/status/PauseState.h"
#include "common/crypto/Credentials.h"
#include "common/log/LogDisplay.h"
#include "common/zip/TransferContainer.h"
#include "protocol/ClientSession.h"
#include "support/Eventually.h"
#include "support/FakeServer.h"
#include "support/TempDir.h"
#include "tests/client/ClientTestSupport.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::client {
namespace {

class RecordingView : public ClientView {
  public:
    void ShowBalloon(const std::string& text, BalloonIcon icon, int seconds) override {
        std::lock_guard lock(mutex);
        balloons.push_back((icon == BalloonIcon::Error ? "E " : "I ") + text);
        EXPECT_EQ(seconds, 10);
    }
    void ShowMessage(const std::string& text) override {
        std::lock_guard lock(mutex);
        messages.push_back(text);
    }
    bool AskYesNo(const std::string& q) override {
        std::lock_guard lock(mutex);
        questions.push_back(q);
        return answer;
    }
    std::mutex mutex;
    std::vector<std::string> balloons, messages, questions;
    bool answer = false;
};

// The log lines that pass the level filter, as the log window would show them.
class CollectedLines : public LogDisplay {
  public:
    void AddLine(const std::string& line, std::int32_t) override {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    }
    int Count(const std::string& piece) {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](auto& l) {
            return l.find(piece) != std::string::npos;
        }));
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> lines_;  // guarded by mutex_
};

class ClientCoreTest : public ::testing::Test {
  protected:
    ClientCoreTest() : server_("gk"), workdir_(dir_.path()) {
        std::filesystem::create_directories("root");
        server_.AddUser("P", "u", "pw");
        const std::string src = dir_.Write("empty.xml", "<?xml version=\"1.0\"?>\n<Scanresult/>\n");
        PackTransferContainer(dir_ / "xml.zip", src);
        server_.SetXmlArchive(dir_.Read("xml.zip"));
    }
    static std::string ConfigPath() {
        return std::filesystem::current_path().string() + "/Config/QuillboxClient.xml";
    }
    void WriteConfig(const std::string& password, const std::string& root = "root",
                     const std::string& interval = "5", const std::string& general = "") {
        dir_.Write("Config/QuillboxClient.xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuillboxClient_Config><General>"
                   "<ClientName>ws</ClientName><GlobalKey>gk</GlobalKey><LogLevel>Info</LogLevel>"
                   "<ScanIntervallProjects>" +
                       interval +
                       "</ScanIntervallProjects>"
                       "<ServerListenPort>" +
                       std::to_string(server_.Port()) +
                       "</ServerListenPort><ServerAddress>127.0.0.1</ServerAddress>"
                       "<ExchangePauseMs>0</ExchangePauseMs><OlderServer>TRUE</OlderServer>" +
                       general +
                       "</General><Project1><Projectname>P"
                       "</Projectname><Rootpath>" +
                       dir_.path() + "/" + root +
                       "</Rootpath><Username>u</Username><Userpassword>" +
                       EncryptClientPassword(password) +
                       "</Userpassword></Project1></QuillboxClient_Config>");
    }
    ClientCoreOptions Options(bool once) {
        ClientCoreOptions o;
        o.view = &view_;
        o.once = once;
        o.runTimer = false;
        o.lockTiming = {1, 1};
        return o;
    }
    // Drives the core on this thread until it has shut itself down.
    void RunUntilFinished(ClientCore& core) {
        for (int i = 0; i < 100000 && !core.IsFinished(); ++i) {
            core.ProcessMessage(100);
        }
        ASSERT_TRUE(core.IsFinished());
    }

    quillbox::test::TempDir dir_;
    quillbox::test::FakeServer server_;
    quillbox::test::ScopedWorkdir workdir_;
    RecordingView view_;
};

TEST_F(ClientCoreTest, AOnceRoundSucceedsAndWritesTheConfigurationBack) {
    WriteConfig("pw");
    dir_.Write("root/a.txt", "a");
    ClientCore core(Options(true));
    std::thread t([&] { core.Run(); });
    t.join();
    EXPECT_EQ(core.ExitCode(), 0);
    EXPECT_TRUE(server_.LastTransmit());
    EXPECT_TRUE(std::filesystem::exists("Config/Scanresult_P.xml"));
    EXPECT_TRUE(std::filesystem::exists("Config/Server_P.xml"));
    EXPECT_EQ(std::filesystem::status("Config/QuillboxClient.xml").permissions() &
                  std::filesystem::perms::group_all,
              std::filesystem::perms::none);
    bool logbookNamesStart = false;
    for (const auto& e : std::filesystem::directory_iterator("logs")) {
        const std::string text = dir_.Read("logs/" + e.path().filename().string());
        logbookNamesStart |= text.find("Client application starting") != std::string::npos &&
                             text.find("Client application terminated") != std::string::npos;
    }
    EXPECT_TRUE(logbookNamesStart);
}

TEST_F(ClientCoreTest, AFailedCycleGivesOneAndNoProjectsGiveTwo) {
    WriteConfig("wrong");
    {
        ClientCore core(Options(true));
        core.Run();
        EXPECT_EQ(core.ExitCode(), 1);
    }
    EXPECT_EQ(view_.balloons,
              (std::vector<std::string>{std::string("E Network: unable to log in for project P: ") +
                                        protocol::kLoginNotAccepted}));
    view_.balloons.clear();
    std::filesystem::remove("Config/QuillboxClient.xml");
    ClientCore none(Options(true));
    none.Run();
    EXPECT_EQ(none.ExitCode(), 2);
    EXPECT_EQ(view_.balloons,
              (std::vector<std::string>{
                  "E cannot read the configuration " + ConfigPath() + ": the file does not exist",
                  "E No projects available!"}));
}

TEST_F(ClientCoreTest, AFileWithAnotherRootIsUnreadableAndNeverWrittenBack) {
    const std::string text =
        "<?xml version=\"1.0\"?>\n<Other><General><ServerAddress>x</ServerAddress></General>"
        "</Other>\n";
    dir_.Write("Config/QuillboxClient.xml", text);
    {
        ClientCore core(Options(true));
        core.Run();
        EXPECT_EQ(core.ExitCode(), 2);
        EXPECT_FALSE(core.ConfigurationLoaded());
    }
    EXPECT_EQ(view_.balloons,
              (std::vector<std::string>{"E cannot read the configuration " + ConfigPath() +
                                            ":2: the root element is Other, not "
                                            "QuillboxClient_Config: nothing in the "
                                            "file is read",
                                        "E No projects available!"}));
    EXPECT_EQ(dir_.Read("Config/QuillboxClient.xml"), text);
}

TEST_F(ClientCoreTest, AnAcceptedPasswordIsStoredEncryptedAndUsedFromThenOn) {
    WriteConfig("pw");
    ClientCore core(Options(true));
    core.Start();
    // As the dialog's result arrives: posted to the core thread.
    core.Target().Post(PasswordChangeRequest{0, "pw", "fresh"});
    EXPECT_FALSE(core.RequestPasswordChange(1, "pw", "x"));  // no second project
    RunUntilFinished(core);
    EXPECT_EQ(core.ExitCode(), 0);
    EXPECT_EQ(server_.PasswordOf("P", "u"), "fresh");
    XmlConfigDocument doc;
    ASSERT_TRUE(doc.Load("Config/QuillboxClient.xml"));
    EXPECT_EQ(
        DecryptClientPassword(doc.GetText({"QuillboxClient_Config", "Project1"}, "Userpassword")),
        "fresh");

    EXPECT_NE(std::find(view_.balloons.begin(), view_.balloons.end(),
                        "I project P: the server has taken the new password"),
              view_.balloons.end());

    ClientCore again(Options(true));  // a restart logs in with the new password
    again.Run();
    EXPECT_EQ(again.ExitCode(), 0);
}

TEST_F(ClientCoreTest, AWrongOldPasswordIsToldAtOnceAndNothingGoesToTheServer) {
    WriteConfig("pw");
    ClientCore core(Options(true));
    core.Start();
    EXPECT_FALSE(core.RequestPasswordChange(0, "not pw", "fresh"));
    RunUntilFinished(core);
    EXPECT_EQ(core.ExitCode(), 0);
    EXPECT_EQ(server_.PasswordOf("P", "u"), "pw");
    EXPECT_EQ(view_.balloons,
              std::vector<std::string>{"E project P: the old password is not the one this client "
                                       "logs in with; the password was not changed"});
}

TEST_F(ClientCoreTest, EachLogOutRenewsTheSessionAndReceivedFilesShowABalloon) {
    WriteConfig("pw");
    // The server lists one file, which the first cycle downloads.
    XmlConfigDocument result;
    ASSERT_TRUE(result.Create(dir_ / "listed.xml", "Scanresult"));
    result.AppendElement({"Scanresult"}, "Folder1");
    result.SetOrAddText({"Scanresult", "Folder1"}, "Foldername", "RootFolder");
    result.AppendElement({"Scanresult", "Folder1"}, "File1");
    result.SetOrAddText({"Scanresult", "Folder1", "File1"}, "Filename", "s.txt");
    result.SetOrAddText({"Scanresult", "Folder1", "File1"}, "TimeLow", "1");
    result.SetOrAddText({"Scanresult", "Folder1", "File1"}, "TimeHigh", "30000000");
    result.SetOrAddText({"Scanresult", "Folder1", "File1"}, "Write", "true");
    ASSERT_TRUE(result.Save());
    PackTransferContainer(dir_ / "listed.zip", dir_ / "listed.xml");
    server_.SetXmlArchive(dir_.Read("listed.zip"));
    const std::string content = dir_.Write("content.txt", "served");
    PackTransferContainer(dir_ / "content.zip", content);
    server_.SetFileArchive("RootFolder", "s.txt", dir_.Read("content.zip"));

    ClientCore core(Options(false));
    core.Start();
    ASSERT_TRUE(core.ProcessMessage(5000));  // LogReady: the projects start
    const auto first = core.Configuration().projects[0]->Session();
    ASSERT_NE(first, nullptr);
    auto logouts = [&] { return server_.RequestsOf(protocol::Command::Logout).size(); };
    for (int i = 0; i < 2000 && logouts() < 1; ++i) {
        core.ProcessMessage(10);
    }
    ASSERT_EQ(logouts(), 1u);
    // The renewal was posted before the log-out's answer returned; handle what is queued.
    while (core.ProcessMessage(200)) {
    }
    const auto second = core.Configuration().projects[0]->Session();
    EXPECT_NE(first, second);
    EXPECT_EQ(dir_.Read("root/s.txt"), "served");

    core.TriggerAllWorkers();  // a second cycle runs on the new session
    for (int i = 0; i < 2000 && logouts() < 2; ++i) {
        core.ProcessMessage(10);
    }
    EXPECT_EQ(logouts(), 2u);
    core.Shutdown();
    std::lock_guard lock(view_.mutex);
    EXPECT_GE(std::count(view_.balloons.begin(), view_.balloons.end(),
                         "I Received new / updated files from server"),
              1);
}

TEST_F(ClientCoreTest, TheMinuteCounterTriggersAtTheScanInterval) {
    struct Case {
        std::string interval;
        std::vector<int> counters;  // after each tick
    };
    const Case cases[] = {{"3", {1, 2, 0, 1}}, {"0", {0, 0}}, {"1", {0, 0}}};
    for (const Case& c : cases) {
        WriteConfig("pw", "missing-root", c.interval);
        ClientCore core(Options(false));
        core.Start();
        std::vector<int> seen;
        for (std::size_t i = 0; i < c.counters.size(); ++i) {
            core.OnTimer();
            seen.push_back(core.MinuteCounter());
        }
        EXPECT_EQ(seen, c.counters) << c.interval;
        core.Shutdown();
    }
}

TEST_F(ClientCoreTest, ChangesAreWatchedUnlessSwitchedOffOrTheLimitIsReached) {
    std::filesystem::create_directories("root/Sub");
    const std::string limitWarning = "the system's limit of watched folders is reached";
    struct Case {
        std::string general;
        int watchLimit;
        bool watched;
        int warnings;
    };
    const Case cases[] = {
        {"", -1, true, 0},
        {"<SyncOnChange>FALSE</SyncOnChange>", -1, false, 0},
        {"", 1, false, 1},  // the root and Sub need two
    };
    for (const Case& c : cases) {
        WriteConfig("pw", "root", "5", c.general);
        CollectedLines lines;
        ClientCoreOptions o = Options(false);
        o.logDisplay = &lines;
        o.changeTrigger.watcher.watchLimit = c.watchLimit;
        ClientCore core(o);
        core.Start();
        ASSERT_TRUE(core.ProcessMessage(5000));  // LogReady: the projects start
        auto cycles = [&] { return lines.Count("project 'P' scan successful"); };
        auto runUntil = [&](int n) {
            for (int i = 0; i < 2000 && cycles() < n; ++i) {
                core.ProcessMessage(10);
            }
            return cycles() >= n;
        };
        ASSERT_TRUE(runUntil(1)) << c.general;
        if (c.watched) {
            EXPECT_TRUE(quillbox::test::Eventually([&] { return core.WatchesChanges(0); }));
        } else if (c.warnings > 0) {
            EXPECT_TRUE(quillbox::test::Eventually([&] { return lines.Count(limitWarning) > 0; }));
        }
        EXPECT_EQ(core.WatchesChanges(0), c.watched) << c.general;
        // The timer and "synchronise now" start cycles whatever became of the watching.
        for (int i = 0; i < 5; ++i) {
            core.OnTimer();
        }
        ASSERT_TRUE(runUntil(2)) << c.general;
        core.Target().Post(SynchroniseAll{});
        ASSERT_TRUE(runUntil(3)) << c.general;
        EXPECT_EQ(lines.Count("Synchronising every project now"), 1);
        EXPECT_EQ(core.Activity(0)->Status().lastOutcome, "succeeded");
        core.Shutdown();
        EXPECT_EQ(lines.Count(limitWarning), c.warnings) << c.general;
    }
}

TEST_F(ClientCoreTest, ShutdownAsksFirstAndNoLeavesEverythingRunning) {
    WriteConfig("pw", "missing-root");
    ClientCore core(Options(false));
    core.Start();
    ASSERT_TRUE(core.ProcessMessage(5000));  // LogReady: the projects start
    ASSERT_NE(core.Worker(0), nullptr);
    EXPECT_FALSE(core.RequestShutdown());
    EXPECT_FALSE(core.IsFinished());
    EXPECT_TRUE(core.Worker(0)->IsRunning());
    view_.answer = true;
    EXPECT_TRUE(core.RequestShutdown());
    EXPECT_TRUE(core.IsFinished());
    EXPECT_EQ(core.Worker(0), nullptr);
    EXPECT_EQ(view_.questions.size(), 2u);
    EXPECT_EQ(view_.questions[0], "Do you really want to shutdown the client?");
}

TEST_F(ClientCoreTest, PingShowsItsOutcome) {
    WriteConfig("pw", "missing-root");
    ClientCore core(Options(false));
    core.Start();
    ASSERT_TRUE(core.ProcessMessage(5000));
    EXPECT_TRUE(core.Ping());
    EXPECT_EQ(view_.messages.back(), "Ping to server was successful");
    core.Shutdown();
    EXPECT_FALSE(core.Ping());
    EXPECT_EQ(view_.messages.back(), "Ping to server FAILED");
}

// A paused project makes no cycle, whatever asks for one, and the pause (a file of the client)
// holds for every client started later in the folder until it is resumed.
TEST_F(ClientCoreTest, APausedProjectMakesNoCycleUntilItIsResumed) {
    WriteConfig("pw");
    std::string out;
    ASSERT_EQ(ChangePause(ClientFolders{}, "P", true, out), 0) << out;
    {
        ClientCore core(Options(true));
        core.Run();
        EXPECT_EQ(core.ExitCode(), 0);
    }
    EXPECT_TRUE(server_.Requests().empty());
    {
        ClientCore core(Options(false));
        core.Start();
        ASSERT_TRUE(core.ProcessMessage(5000));  // the projects start; none is triggered
        EXPECT_EQ(core.TriggerAllWorkers(), 0);
        ClientCoreMessage changed = ProjectFilesChanged{0};
        core.HandleMessage(changed);
        ClientCoreMessage resumedTooEarly = ProjectResumed{0};
        core.HandleMessage(resumedTooEarly);
        core.SynchroniseNow();
        EXPECT_EQ(view_.balloons.back(), "I Paused, not synchronised: P. Resume to synchronise.");
        core.Shutdown();
    }
    EXPECT_TRUE(server_.Requests().empty());
    EXPECT_EQ(ChangePause(ClientFolders{}, "P", false, out), 0);
    ClientCore core(Options(true));
    core.Run();
    EXPECT_EQ(core.ExitCode(), 0);
    EXPECT_FALSE(server_.Requests().empty());
}

// A running client whose project is resumed from a terminal (`--resume`) catches up at its
// next minute instead of waiting for the interval.
TEST_F(ClientCoreTest, AProjectResumedFromATerminalCatchesUpAtTheNextMinute) {
    WriteConfig("pw");
    std::string out;
    ASSERT_EQ(ChangePause(ClientFolders{}, "P", true, out), 0) << out;
    ClientCore core(Options(false));
    core.Start();
    ASSERT_TRUE(core.ProcessMessage(5000));
    core.OnTimer();
    EXPECT_TRUE(server_.Requests().empty());
    ASSERT_EQ(ChangePause(ClientFolders{}, "P", false, out), 0) << out;
    core.OnTimer();
    EXPECT_TRUE(quillbox::test::Eventually([&] { return !server_.Requests().empty(); }));
    core.Shutdown();
}

}  // namespace
}  // namespace quillbox::client
