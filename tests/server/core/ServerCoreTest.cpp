// The server core in-process, on the test's thread, with the tick and the clock in the test's
// hands: connection slots, counters, idle time-out, day roll-over, listener failure, stop.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "common/crypto/Credentials.h"
#include "common/log/LogDisplay.h"
#include "platform/Tcp.h"
#include "protocol/wire/Payloads.h"
#include "server/core/ServerCore.h"
#include "server/core/ServerCoreMessages.h"
#include "server/session/LoginThrottle.h"
#include "support/Eventually.h"
#include "support/TempDir.h"
#include "tests/server/ServerTestSupport.h"

namespace quillbox::server {
namespace {

class CapturingDisplay : public LogDisplay {
  public:
    void AddLine(const std::string& line, std::int32_t) override {
        std::lock_guard<std::mutex> lock(mutex_);
        text_ += line;
    }
    bool Contains(const std::string& s) const { return Count(s) > 0; }
    int Count(const std::string& s) const {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (auto at = text_.find(s); at != std::string::npos; at = text_.find(s, at + 1)) {
            ++n;
        }
        return n;
    }

  private:
    mutable std::mutex mutex_;  // guards text_
    std::string text_;
};

class RecordingView : public ServerView {
  public:
    void SetControlText(int id, const std::string& text) override { texts[id] = text; }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    std::map<int, std::string> texts;
    std::vector<std::string> messages;
};

std::string Config(const std::string& port, const std::string& more) {
    return "<?xml version=\"1.0\"?><QuillboxServer_Config><General><LogLevel>Info</LogLevel>"
           "<TCPIPListenPort>" +
           port + "</TCPIPListenPort>" + more + "</General></QuillboxServer_Config>";
}

constexpr const char* kNoLoginLimit = "<LoginTimeoutSeconds>1000</LoginTimeoutSeconds>";

class ServerCoreTest : public ::testing::Test {
  protected:
    ServerCoreTest() : workdir_(dir_.path()), clock_(test::At(2026, 2, 28, 23, 0, 0)) {}

    void StartCore(const std::string& port = "0", const std::string& more = "") {
        dir_.Write("Config/QuillboxServer.xml", Config(port, more));
        ServerCoreOptions o;
        o.clock = &clock_;
        o.view = &view_;
        o.logDisplay = &display_;
        o.runTimer = false;
        core_ = std::make_unique<ServerCore>(o);
        core_->Start();
        ASSERT_TRUE(PumpUntil([&] { return core_->CurrentState() == ServerCore::State::Running; }));
    }

    // Handles the core's messages until the condition holds; false when it never does.
    bool PumpUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 1000 && !done(); ++i) {
            core_->ProcessMessage(10);
        }
        return done();
    }

    platform::TcpSocket Connect() {
        platform::TcpSocket s;
        EXPECT_TRUE(s.Create());
        EXPECT_TRUE(s.Connect("127.0.0.1", core_->ListenPort()));
        return s;
    }

    // The server closed this connection.
    static bool ClosedByServer(platform::TcpSocket& s) {
        return s.WaitReadable(5000) == platform::TcpSocket::WaitResult::PeerClosed;
    }

    platform::TcpSocket ConnectFrom(const std::string& localAddress) {
        platform::TcpSocket s;
        EXPECT_TRUE(s.Create());
        EXPECT_TRUE(s.BindLocal(localAddress));
        EXPECT_TRUE(s.Connect("127.0.0.1", core_->ListenPort()));
        return s;
    }

    // Closed by the core when it takes the connection over (on this thread, so it is pumped).
    bool RefusedByServer(platform::TcpSocket& s) {
        for (int i = 0; i < 500; ++i) {
            if (s.WaitReadable(0) == platform::TcpSocket::WaitResult::PeerClosed) {
                return true;
            }
            core_->ProcessMessage(10);
        }
        return false;
    }

    static bool Pinged(platform::TcpSocket& s) {
        const std::uint8_t ping[] = {0xAA, 0x55, 0x01, 0x02, 0xCC, 0x33, 0x03};
        std::uint8_t answer[7] = {};
        return s.SendAll(ping, sizeof ping) && s.ReceiveFor(answer, 7, 5000) == 7 &&
               answer[0] == 0xCC;
    }

    // A remote-tool login on a connection the core has already handed to a slot.
    static bool RemoteLogin(platform::TcpSocket& s, const std::string& password) {
        const protocol::Key peerRandom = protocol::RandomKey();
        const protocol::Bytes keyRequest =
            protocol::BuildGetSessionKeyRequest(peerRandom, protocol::BootstrapKey(""));
        std::uint8_t answer[21];
        if (!s.SendAll(keyRequest.data(), keyRequest.size()) ||
            s.ReceiveFor(answer, 21, 5000) != 21) {
            return false;
        }
        protocol::Key cipher{};
        std::copy_n(answer + 4, 16, cipher.begin());
        const protocol::Key key = protocol::DecryptKey(cipher, peerRandom);
        const protocol::Bytes login = *protocol::BuildEncryptedRequest(
            protocol::Command::LoginServerRemote, *protocol::BuildRemoteLogin({password}), key);
        std::uint8_t done[7] = {};
        return s.SendAll(login.data(), login.size()) && s.ReceiveFor(done, 7, 5000) == 7 &&
               done[4] == 0x55 && done[5] == 0x33;
    }

    quillbox::test::TempDir dir_;
    quillbox::test::ScopedWorkdir workdir_;
    test::FakeClock clock_;
    RecordingView view_;
    CapturingDisplay display_;
    std::unique_ptr<ServerCore> core_;
};

TEST_F(ServerCoreTest, StartWithoutProjectsCreatesTheFoldersAndLogs) {
    StartCore();
    for (const char* folder : {"logs", "Config", "Backup", "Temp"}) {
        EXPECT_TRUE(std::filesystem::is_directory(dir_ / folder)) << folder;
    }
    EXPECT_TRUE(core_->ListenerReady());
    EXPECT_TRUE(PumpUntil([&] { return display_.Contains("Error: No projects available!"); }));
    EXPECT_EQ(view_.texts[1010], "current connections: 0");
    EXPECT_EQ(view_.texts[1011], "total number connections today: 0");
    EXPECT_EQ(view_.texts[1012], "number parallel connections today: 0");
}

TEST_F(ServerCoreTest, ConnectionsGoToTheLowestFreeSlotAndAreCounted) {
    StartCore();
    platform::TcpSocket a = Connect();
    platform::TcpSocket b = Connect();
    ASSERT_TRUE(PumpUntil([&] { return core_->Counters().Active() == 2; }));
    EXPECT_FALSE(core_->Slot(0).Idle());
    EXPECT_FALSE(core_->Slot(1).Idle());
    EXPECT_TRUE(core_->Slot(2).Idle());
    EXPECT_EQ(view_.texts[1010], "active connections: 2");

    a.Close();
    ASSERT_TRUE(PumpUntil([&] { return core_->Counters().Active() == 1; }));
    EXPECT_TRUE(PumpUntil([&] { return display_.Contains("Client closed, Thread 0 wll end"); }));
    EXPECT_EQ(view_.texts[1011], "total number connections today: 2");
    EXPECT_EQ(view_.texts[1012], "number parallel connections today: 2");
    // Slot 0 is free again at once, without a tick; the next connection takes it again.
    ASSERT_TRUE(PumpUntil([&] { return core_->Slot(0).IsFree(); }));
    platform::TcpSocket c = Connect();
    ASSERT_TRUE(PumpUntil([&] { return core_->Counters().Active() == 2; }));
    EXPECT_FALSE(core_->Slot(0).Idle());
    EXPECT_EQ(core_->Counters().Today(), 3);
}

// The idle rule alone: the login limit is set beyond it.
TEST_F(ServerCoreTest, ASilentPeerIsEndedAfterAbout179Ticks) {
    StartCore("0", kNoLoginLimit);
    platform::TcpSocket s = Connect();
    ASSERT_TRUE(PumpUntil([&] { return core_->Counters().Active() == 1; }));
    // The thread has taken the connection over (and reset its terminate event) once it logs.
    ASSERT_TRUE(PumpUntil([&] { return display_.Contains("Client accepted Thread 0, Port "); }));
    for (int i = 0; i < 178; ++i) {
        core_->Tick();
    }
    EXPECT_FALSE(core_->Slot(0).Ending());
    EXPECT_EQ(core_->Slot(0).IdleCounter(), 2);
    core_->Tick();
    EXPECT_TRUE(ClosedByServer(s));
    ASSERT_TRUE(PumpUntil([&] { return core_->Counters().Active() == 0; }));
    EXPECT_TRUE(PumpUntil([&] {
        return display_.Contains("Warning: terminating thread 0 due to time out") &&
               display_.Contains("Info: Thread 0 will be terminated");
    }));
}

// Strangers cannot keep a slot by pinging: only a login stops the login limit, and a logged-in
// connection keeps the idle rule alone.
TEST_F(ServerCoreTest, AConnectionThatDoesNotLogInIsEndedAtTheLoginLimitWhateverItSends) {
    StartCore("0",
              "<LoginTimeoutSeconds>5</LoginTimeoutSeconds><ActivateRemote>yes"
              "</ActivateRemote><PasswordRemote>" +
                  HashPassword("remote-pw") + "</PasswordRemote>");
    platform::TcpSocket pinger = Connect();
    ASSERT_TRUE(PumpUntil([&] { return core_->Counters().Active() == 1; }));
    platform::TcpSocket admin = Connect();
    ASSERT_TRUE(PumpUntil([&] { return core_->Counters().Active() == 2; }));
    ASSERT_TRUE(RemoteLogin(admin, "remote-pw"));
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(Pinged(pinger)) << i;
        core_->Tick();
    }
    EXPECT_FALSE(core_->Slot(0).Ending());
    EXPECT_EQ(core_->Slot(0).LoginCounter(), 1);
    core_->Tick();
    EXPECT_TRUE(ClosedByServer(pinger));
    EXPECT_TRUE(PumpUntil([&] {
        return display_.Contains("Info: terminating thread 0: no login within 5 seconds") &&
               display_.Contains("Info: Thread 0 will be terminated");
    }));
    EXPECT_FALSE(display_.Contains("Warning: terminating thread 0"));
    for (int i = 0; i < 100; ++i) {
        core_->Tick();
    }
    EXPECT_TRUE(core_->Slot(1).LoggedIn());
    EXPECT_TRUE(Pinged(admin));
}

TEST_F(ServerCoreTest, OneAddressGetsItsShareOfTheSlotsAndAnotherAddressIsStillServed) {
    // The minute of ticks below must not end the connections by the login limit.
    StartCore(
        "0", std::string("<MaxConnectionsPerAddress>3</MaxConnectionsPerAddress>") + kNoLoginLimit);
    std::vector<platform::TcpSocket> local;
    for (int i = 0; i < 3; ++i) {
        local.push_back(Connect());
    }
    ASSERT_TRUE(PumpUntil([&] { return core_->Counters().Active() == 3; }));
    platform::TcpSocket excess = Connect();
    EXPECT_TRUE(RefusedByServer(excess));
    platform::TcpSocket second = Connect();
    EXPECT_TRUE(RefusedByServer(second));
    EXPECT_EQ(core_->Counters().Today(), 3);  // refused connections are not counted

    platform::TcpSocket other = ConnectFrom("127.0.0.2");
    ASSERT_TRUE(PumpUntil([&] { return core_->Counters().Active() == 4; }));
    EXPECT_TRUE(Pinged(other));
    EXPECT_TRUE(Pinged(local[0]));

    // One line at once, the rest as one line after a quiet minute.
    const std::string refused =
        "Warning: connection from IP 127.0.0.1 refused: more than 3 connections from one address";
    EXPECT_TRUE(PumpUntil([&] { return display_.Contains(refused); }));
    for (int i = 0; i < 60; ++i) {
        core_->Tick();
    }
    EXPECT_TRUE(PumpUntil([&] {
        return display_.Contains(
            "Warning: 1 more connections refused: more than 3 connections from one address");
    }));
    EXPECT_EQ(display_.Count(refused), 1);

    // A connection that ends gives its address a slot again.
    local[0].Close();
    ASSERT_TRUE(PumpUntil([&] { return core_->Counters().Active() == 3; }));
    platform::TcpSocket again = Connect();
    ASSERT_TRUE(PumpUntil([&] { return core_->Counters().Active() == 4; }));
    EXPECT_TRUE(Pinged(again));
}

TEST_F(ServerCoreTest, DataResetsTheIdleCounter) {
    StartCore("0", kNoLoginLimit);
    platform::TcpSocket s = Connect();
    ASSERT_TRUE(PumpUntil([&] { return core_->Counters().Active() == 1; }));
    for (int i = 0; i < 100; ++i) {
        core_->Tick();
    }
    const std::uint8_t ping[] = {0xAA, 0x55, 0x01, 0x02, 0xCC, 0x33, 0x03};
    ASSERT_TRUE(s.SendAll(ping, sizeof ping));
    std::uint8_t answer[7];
    ASSERT_EQ(s.ReceiveFor(answer, 7, 5000), 7u);
    // The counter is reset right after the dispatch that sent the answer.
    EXPECT_TRUE(
        PumpUntil([&] { return core_->Slot(0).IdleCounter() == ConnectionSlot::kIdleStart; }));
}

TEST_F(ServerCoreTest, MidnightWritesTheEndedDayAndStartsFromTheActiveCount) {
    StartCore();
    platform::TcpSocket keep[3] = {Connect(), Connect(), Connect()};
    platform::TcpSocket gone[2] = {Connect(), Connect()};
    ASSERT_TRUE(PumpUntil([&] { return core_->Counters().Active() == 5; }));
    for (auto& g : gone) {
        g.Close();
    }
    ASSERT_TRUE(PumpUntil([&] { return core_->Counters().Active() == 3; }));
    core_->Tick();  // same day: nothing written
    EXPECT_FALSE(std::filesystem::exists(dir_ / "logs/Connections 2026_02.log"));

    clock_.Set(test::At(2026, 3, 1, 0, 0, 1));
    core_->Tick();
    EXPECT_EQ(dir_.Read("logs/Connections 2026_03.log"), "01.03.26 - 5 - 5\r\n");
    EXPECT_EQ(core_->Counters().Today(), 3);
    EXPECT_EQ(core_->Counters().Parallel(), 3);
    EXPECT_EQ(view_.texts[1011], "total number connections today: 3");
    EXPECT_EQ(view_.texts[1012], "number parallel connections today: 3");
}

TEST_F(ServerCoreTest, IntervalsCountTicks) {
    StartCore("0",
              "<ScanIntervallProjects>0</ScanIntervallProjects>"
              "<ScanIntervallUserrights>1</ScanIntervallUserrights>");
    for (int i = 0; i < 59; ++i) {
        core_->Tick();
    }
    EXPECT_EQ(core_->ScanRequests(), 59);  // interval 0: every tick
    EXPECT_EQ(core_->RightsScanRequests(), 0);
    core_->Tick();
    EXPECT_EQ(core_->RightsScanRequests(), 1);  // one minute of ticks
    for (int i = 0; i < 60; ++i) {
        core_->Tick();
    }
    EXPECT_EQ(core_->RightsScanRequests(), 2);
    // A restart counts from 0 again.
    core_->Restart();
    ASSERT_TRUE(PumpUntil([&] { return core_->CurrentState() == ServerCore::State::Running; }));
    EXPECT_EQ(core_->RightsScanRequests(), 0);
    for (int i = 0; i < 59; ++i) {
        core_->Tick();
    }
    EXPECT_EQ(core_->RightsScanRequests(), 0);
}

TEST_F(ServerCoreTest, ACloseFromBeforeARestartLeavesTheNewCountersAlone) {
    StartCore();
    platform::TcpSocket s = Connect();
    ASSERT_TRUE(PumpUntil([&] { return core_->Counters().Active() == 1; }));
    s.Close();
    // The thread has posted its close message, which is still waiting in the queue.
    ASSERT_TRUE(quillbox::test::Eventually([&] { return core_->Slot(0).IsFree(); }));
    core_->Restart();
    ASSERT_TRUE(PumpUntil([&] { return core_->CurrentState() == ServerCore::State::Running; }));
    while (core_->ProcessMessage(50)) {
    }
    EXPECT_EQ(core_->Counters().Active(), 0);
}

TEST_F(ServerCoreTest, ProjectsGetTheirThreadsScansAndStandardRoots) {
    const std::string project =
        "</General><Project1><Projectname>Alpha</Projectname><Rootpath>/elsewhere</Rootpath>"
        "<Group1><Groupname>staff</Groupname></Group1><User1><Username>ann</Username>"
        "<Realname>Ann</Realname><Password>h</Password><Useremail>a@b</Useremail>"
        "<Group1>staff</Group1></User1></Project1><General>";
    StartCore("0", "<CustomerInstallation>false</CustomerInstallation>" + project);
    EXPECT_EQ(core_->ProjectThreadCount(), 1);
    EXPECT_EQ(core_->Projects()->At(0).rootPath, ".\\Rootfolder\\Project1");
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "Rootfolder/Project1"));
    EXPECT_NE(dir_.Read("Config/QuillboxServer.xml").find(".\\Rootfolder\\Project1"),
              std::string::npos);
    const std::string scanLine = "project 'Alpha' starts scanning project";
    ASSERT_TRUE(PumpUntil([&] {
        return display_.Contains("Project thread starting project 'Alpha'") &&
               display_.Contains("project 'Alpha' scanning user rights") &&
               display_.Count(scanLine) == 1 && display_.Contains("project 'Alpha' scan");
    }));
    // A log-out after changes asks for one more scan of that project.
    core_->Target().Post(SessionNotice{ProjectChanged{core_->Projects()->At(0).name}});
    ASSERT_TRUE(PumpUntil([&] { return display_.Count(scanLine) == 2; }));
    core_->Stop();
    EXPECT_TRUE(display_.Contains("project 'Alpha' destroyed"));
    EXPECT_EQ(core_->ProjectThreadCount(), 0);
}

TEST_F(ServerCoreTest, ANewRemotePasswordReachesTheNextConnections) {
    StartCore("0", "<ActivateRemote>yes</ActivateRemote><PasswordRemote>" + HashPassword("old-pw") +
                       "</PasswordRemote>");
    core_->SetRemotePasswordHash(HashPassword("new-pw"));
    int connections = 0;
    auto remoteLogin = [&](const std::string& password) {
        platform::TcpSocket s = Connect();
        ++connections;
        // The core runs on this thread: hand the connection over before talking on it.
        EXPECT_TRUE(PumpUntil([&] { return core_->Counters().Today() == connections; }));
        const protocol::Key peerRandom = protocol::RandomKey();
        const protocol::Bytes keyRequest =
            protocol::BuildGetSessionKeyRequest(peerRandom, protocol::BootstrapKey(""));
        EXPECT_TRUE(s.SendAll(keyRequest.data(), keyRequest.size()));
        std::uint8_t answer[21];
        EXPECT_EQ(s.ReceiveFor(answer, 21, 5000), 21u);
        protocol::Key cipher{};
        std::copy_n(answer + 4, 16, cipher.begin());
        const protocol::Key key = protocol::DecryptKey(cipher, peerRandom);
        const protocol::Bytes login = *protocol::BuildEncryptedRequest(
            protocol::Command::LoginServerRemote, *protocol::BuildRemoteLogin({password}), key);
        EXPECT_TRUE(s.SendAll(login.data(), login.size()));
        std::uint8_t done[7] = {};
        return s.ReceiveFor(done, 7, 500) == 7 && done[4] == 0x55 && done[5] == 0x33;
    };
    EXPECT_FALSE(remoteLogin("old-pw"));
    EXPECT_TRUE(remoteLogin("new-pw"));
}

TEST_F(ServerCoreTest, APortItCannotListenOnIsShownAndLoggedAndTheServerRunsWithoutListener) {
    platform::TcpSocket taken;
    ASSERT_TRUE(taken.Create());
    ASSERT_TRUE(taken.Listen(0, 1));
    const std::string inUse = std::to_string(taken.LocalPort());
    const struct {
        std::string port;
        std::string text;
    } cases[] = {
        {inUse, "cannot listen on 0.0.0.0:" + inUse + ": Address already in use"},
        {"70000", "cannot listen on 0.0.0.0:70000: the port is out of range (1 to 65535)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        view_.messages.clear();
        StartCore(c.port);
        EXPECT_FALSE(core_->ListenerReady());
        EXPECT_EQ(view_.messages, std::vector<std::string>{c.text});
        ASSERT_TRUE(core_->ListenFailureOfStart().has_value());
        EXPECT_EQ(core_->ListenFailureOfStart()->Text(), c.text);
        EXPECT_TRUE(PumpUntil([&] { return display_.Contains("Error: " + c.text); }));
        EXPECT_EQ(core_->CurrentState(), ServerCore::State::Running);
        core_->Tick();  // no slots to refill, nothing to time out
        core_.reset();
    }
}

TEST_F(ServerCoreTest, WhereItListensIsLogged) {
    StartCore();
    EXPECT_TRUE(PumpUntil([&] {
        return display_.Contains("Warning: listening on 0.0.0.0:" +
                                 std::to_string(core_->ListenPort()));
    }));
    EXPECT_FALSE(core_->ListenFailureOfStart().has_value());
}

TEST_F(ServerCoreTest, OnceTheListenerHasListenedARestartOnAPortInUseIsSilent) {
    int port = 0;
    {
        platform::TcpSocket probe;
        ASSERT_TRUE(probe.Create());
        ASSERT_TRUE(probe.Listen(0, 1));
        port = probe.LocalPort();
    }
    StartCore(std::to_string(port));
    ASSERT_TRUE(core_->ListenerReady());
    core_->Stop();
    platform::TcpSocket taken;
    ASSERT_TRUE(taken.Create());
    ASSERT_TRUE(taken.Listen(port, 1));
    core_->Start();
    ASSERT_TRUE(PumpUntil([&] { return core_->CurrentState() == ServerCore::State::Running; }));
    EXPECT_FALSE(core_->ListenerReady());
    EXPECT_TRUE(view_.messages.empty());
}

TEST_F(ServerCoreTest, StopEndsEveryConnectionAndTheLogManager) {
    StartCore();
    platform::TcpSocket s = Connect();
    ASSERT_TRUE(PumpUntil([&] { return core_->Counters().Active() == 1; }));
    core_->Stop();
    EXPECT_EQ(core_->CurrentState(), ServerCore::State::Stopped);
    EXPECT_TRUE(ClosedByServer(s));
    for (int n = 0; n < ServerCore::kSlotCount; ++n) {
        ASSERT_TRUE(core_->Slot(n).ThreadEnded()) << n;
    }
    EXPECT_NE(dir_.Read("logs/Server Logbook 2026_02.log")
                  .find("Warning: Server application "
                        "terminated\r\n"),
              std::string::npos);
    // A restart serves again, with counters from 0.
    core_->Start();
    ASSERT_TRUE(PumpUntil([&] { return core_->CurrentState() == ServerCore::State::Running; }));
    EXPECT_EQ(core_->Counters().Today(), 0);
    platform::TcpSocket t = Connect();
    ASSERT_TRUE(PumpUntil([&] { return core_->Counters().Active() == 1; }));
}

TEST_F(ServerCoreTest, The251stConnectionIsClosedAtOnceAndNotCounted) {
    // Every slot from one address, none of them logged in.
    StartCore("0",
              "<MaxConnectionsPerAddress>250</MaxConnectionsPerAddress><PreLoginSlots>250</"
              "PreLoginSlots><PreLoginSlotsPerAddress>250</PreLoginSlotsPerAddress>"
              "<PreLoginSlotsPerRange>250</PreLoginSlotsPerRange>"
              "<NewConnectionsPerSecondPerAddress>250</NewConnectionsPerSecondPerAddress>");
    std::vector<platform::TcpSocket> sockets;
    for (int i = 0; i < ServerCore::kSlotCount; ++i) {
        sockets.push_back(Connect());
    }
    ASSERT_TRUE(PumpUntil([&] { return core_->Counters().Active() == 250; }));
    platform::TcpSocket extra = Connect();
    ASSERT_TRUE(PumpUntil([&] { return core_->Counters().Today() == 250; }));
    for (int i = 0; i < 200 && extra.WaitReadable(0) != platform::TcpSocket::WaitResult::PeerClosed;
         ++i) {
        core_->ProcessMessage(10);
    }
    EXPECT_TRUE(ClosedByServer(extra));
    EXPECT_EQ(core_->Counters().Today(), 250);
    EXPECT_EQ(core_->Counters().Active(), 250);
}

// MaxConnections sets the number of slots; a freed slot serves the next connection at once,
// with no tick in between.
TEST_F(ServerCoreTest, MaxConnectionsBoundsTheSlotsAndAFreedOneServesTheNextConnection) {
    StartCore("0", "<MaxConnections>3</MaxConnections>");
    EXPECT_EQ(core_->SlotCount(), 3);
    std::vector<platform::TcpSocket> sockets;
    for (int i = 0; i < 3; ++i) {
        sockets.push_back(Connect());
    }
    ASSERT_TRUE(PumpUntil([&] { return core_->Counters().Active() == 3; }));
    platform::TcpSocket extra = Connect();
    for (int i = 0; i < 200 && extra.WaitReadable(0) != platform::TcpSocket::WaitResult::PeerClosed;
         ++i) {
        core_->ProcessMessage(10);
    }
    EXPECT_TRUE(ClosedByServer(extra));
    sockets[1].Close();
    // The slot is free before its end reaches the counters: wait for both.
    ASSERT_TRUE(
        PumpUntil([&] { return core_->Slot(1).IsFree() && core_->Counters().Active() == 2; }));
    platform::TcpSocket next = Connect();
    ASSERT_TRUE(PumpUntil([&] { return core_->Counters().Active() == 3; }));
    EXPECT_FALSE(core_->Slot(1).Idle());
    EXPECT_EQ(core_->Counters().Today(), 4);
}

// A try that waits its turn waits on the server's stop as well: the stop does not hang behind
// it, however long the turn is away.
TEST_F(ServerCoreTest, AStopEndsALogInThatWaitsItsTurn) {
    StartCore("0",
              "<LoginDelayAfterFailures>1</LoginDelayAfterFailures><LoginDelayMaxSeconds>100000"
              "</LoginDelayMaxSeconds><LoginLockoutAfterFailures>100</LoginLockoutAfterFailures>"
              "<LoginTimeoutSeconds>100000</LoginTimeoutSeconds><ActivateRemote>yes"
              "</ActivateRemote><PasswordRemote>" +
                  HashPassword("remote-pw") + "</PasswordRemote>");
    LoginThrottle& throttle = *core_->Throttle();
    for (int i = 0; i < 30; ++i) {
        throttle.AfterLogin("127.0.0.1", LoginAccount::Remote(), false);
    }
    platform::TcpSocket s = Connect();
    ASSERT_TRUE(PumpUntil([&] { return core_->Counters().Active() == 1; }));
    std::thread login([&] { EXPECT_FALSE(RemoteLogin(s, "remote-pw")); });
    ASSERT_TRUE(PumpUntil([&] { return core_->Slot(0).WaitingForLoginTurn(); }));
    core_->Stop();
    login.join();
    EXPECT_TRUE(ClosedByServer(s));
}

}  // namespace
}  // namespace quillbox::server
