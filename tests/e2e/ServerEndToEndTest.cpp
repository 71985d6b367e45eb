// The real QuillboxServer binary on loopback, driven through the peers' protocol engine and
// through raw sockets where the test needs bytes the engine never sends.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "ServerProcess.h"
#include "common/crypto/Credentials.h"
#include "platform/Tcp.h"
#include "protocol/ClientExchange.h"
#include "protocol/ClientSession.h"
#include "protocol/wire/Packet.h"
#include "support/Eventually.h"
#include "support/Loopback.h"
#include "support/MonthLogFile.h"
#include "support/QuietReporter.h"
#include "support/ServerConfigXml.h"
#include "support/TempDir.h"

#ifndef QB_SERVER_BINARY
#error "QB_SERVER_BINARY must name the server program"
#endif

namespace quillbox {
namespace {

using protocol::Bytes;

const Bytes kPing = {0xAA, 0x55, 0x01, 0x02, 0xCC, 0x33, 0x03};
const Bytes kPingAnswer = {0xCC, 0x33, 0x01, 0x02, 0xCC, 0x33, 0x03};
const Bytes kLogout = {0xAA, 0x55, 0x12, 0x02, 0xCC, 0x33, 0x10};
const Bytes kLogoutAnswer = {0xCC, 0x33, 0x12, 0x02, 0xCC, 0x33, 0x10};
constexpr const char* kGlobalKey = "e2e-global-key";

class ServerEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        port_ = test::FreePort();
        ASSERT_NE(port_, 0);
        dir_.Write("Config/QuillboxServer.xml", Config());
        ASSERT_TRUE(server_.Start(QB_SERVER_BINARY, {"--headless", "--workdir", dir_.path()},
                                  dir_ / "stderr.txt"));
        ASSERT_TRUE(WaitUntilServing());
    }

    void TearDown() override {
        if (server_.Alive()) {
            server_.Signal(SIGTERM);
            EXPECT_EQ(server_.Wait(), 0);
        }
    }

    std::string Config() const {
        return test::ServerConfigXml(
            "<GlobalKey>" + std::string(kGlobalKey) +
                "</GlobalKey><ActivateRemote>false</ActivateRemote><PasswordRemote>" +
                HashPassword("remote-pw") +
                "</PasswordRemote><LogLevel>Info</LogLevel><LogUserActivity>yes</LogUserActivity>"
                "<CustomerInstallation>true</CustomerInstallation><TCPIPListenPort>" +
                std::to_string(port_) +
                // Every slot from one address, for the test of 250 parallel connections
                // that do not log in.
                "</TCPIPListenPort><MaxConnectionsPerAddress>250</MaxConnectionsPerAddress>"
                "<PreLoginSlots>250</PreLoginSlots><PreLoginSlotsPerAddress>250"
                "</PreLoginSlotsPerAddress><PreLoginSlotsPerRange>250</PreLoginSlotsPerRange>"
                "<NewConnectionsPerSecondPerAddress>250</NewConnectionsPerSecondPerAddress>",
            "<Project1><Projectname>Alpha</Projectname><Rootpath>./Rootfolder/Alpha</Rootpath>"
            "<Group1><Groupname>staff</Groupname></Group1><User1><Username>ann</Username>"
            "<Realname>Ann A</Realname><Password>" +
                HashPassword("ann-pw") +
                "</Password><Useremail>ann@example.org</Useremail><Group1>staff</Group1></User1>"
                "</Project1>");
    }

    // The engine's jobs (ClientSession), or its wire steps alone (ClientExchange).
    template <class Engine = protocol::ClientSession>
    std::unique_ptr<Engine> Session(const std::string& globalKey = kGlobalKey, int timeoutMs = 1000,
                                    bool remotePolicy = false) {
        protocol::ClientSessionSettings s;
        s.serverAddress = "127.0.0.1";
        s.serverPort = port_;
        s.globalKey = globalKey;
        s.localRoot = dir_ / "client";
        s.tempFolder = dir_ / "clienttemp";
        s.commandTimeoutMs = timeoutMs;
        return std::make_unique<Engine>(
            s, std::make_unique<test::QuietReporter>(),
            remotePolicy ? protocol::SessionPolicy::Remote() : protocol::SessionPolicy::Client());
    }

    platform::TcpSocket Raw() {
        platform::TcpSocket s;
        EXPECT_TRUE(s.Create());
        EXPECT_TRUE(s.Connect("127.0.0.1", port_));
        return s;
    }

    // Sends the bytes and collects count answer bytes (fewer when none come within the wait).
    static Bytes Exchange(platform::TcpSocket& s, const Bytes& request, std::size_t count,
                          int waitMs = 5000) {
        if (!request.empty()) {
            EXPECT_TRUE(s.SendAll(request.data(), request.size()));
        }
        Bytes answer(count);
        answer.resize(s.ReceiveFor(answer.data(), count, waitMs));
        return answer;
    }

    bool WaitUntilServing() const { return test::WaitUntilServing(port_, 200); }

    // Waits until the file holds the text (the server writes it on its own threads).
    bool FileEventuallyHas(const std::string& rel, const std::string& text) {
        return test::Eventually([&] { return dir_.Read(rel).find(text) != std::string::npos; },
                                5000);
    }

    static std::string MonthFile(const std::string& base) { return test::MonthLogFile(base); }

    test::TempDir dir_;
    int port_ = 0;
    test::ServerProcess server_;
};

TEST_F(ServerEndToEnd, PingBeforeAnyKeyAndAfterLogout) {
    auto session = Session<protocol::ClientExchange>(kGlobalKey, 5000, true);
    ASSERT_TRUE(session->Connect());
    EXPECT_TRUE(session->Ping());  // over the open connection, no key yet
    ASSERT_TRUE(session->GetSessionKey());
    EXPECT_TRUE(session->Logout());
    EXPECT_TRUE(session->Ping());    // same connection, after the logout
    EXPECT_TRUE(Session()->Ping());  // a connection of its own
}

TEST_F(ServerEndToEnd, TwoSessionsGetDifferentKeysAndTheRightCredentialsLogIn) {
    auto a = Session(kGlobalKey, 5000);
    auto b = Session(kGlobalKey, 5000);
    ASSERT_TRUE(a->ConnectAndLogin("Alpha", "ann", "ann-pw", "ws-a"));
    ASSERT_TRUE(b->ConnectAndLogin("Alpha", "ann", "ann-pw", "ws-b"));
    EXPECT_NE(a->SessionKey(), b->SessionKey());
    EXPECT_TRUE(a->Logout());
    EXPECT_TRUE(b->Logout());
    EXPECT_TRUE(FileEventuallyHas(MonthFile("Server UserLog"),
                                  ": User ann logged in on project "
                                  "Alpha from IP 127.0.0.1 at Port"));
}

TEST_F(ServerEndToEnd, RefusedLoginsGetNoAnswer) {
    struct Case {
        const char* why;
        std::string globalKey, project, password;
    };
    const Case cases[] = {
        {"wrong global key", "not-the-key", "Alpha", "ann-pw"},
        {"project in other letter case", kGlobalKey, "ALPHA", "ann-pw"},
        {"wrong password", kGlobalKey, "Alpha", "ann-pw2"},
    };
    for (const Case& c : cases) {
        auto session = Session(c.globalKey, 700);
        EXPECT_FALSE(session->ConnectAndLogin(c.project, "ann", c.password, "ws")) << c.why;
        EXPECT_FALSE(session->IsLoggedIn()) << c.why;
    }
    auto remote = Session<protocol::ClientExchange>(kGlobalKey, 700, true);
    ASSERT_TRUE(remote->Connect());
    ASSERT_TRUE(remote->GetSessionKey());
    EXPECT_FALSE(remote->LoginServerRemote("remote-pw"));  // ActivateRemote is false
}

TEST_F(ServerEndToEnd, CorruptAndUnknownPacketsAreLoggedAndTheConnectionStillServes) {
    platform::TcpSocket s = Raw();
    EXPECT_TRUE(Exchange(s, {0xAB, 0x55, 0x01, 0x02, 0xCC, 0x33, 0x03}, 7, 300).empty());
    EXPECT_EQ(Exchange(s, kPing, 7), kPingAnswer);
    EXPECT_TRUE(Exchange(s, protocol::Frame(protocol::Kind::Request, 0x02), 7, 300).empty());
    EXPECT_EQ(Exchange(s, kPing, 7), kPingAnswer);
    const std::string logbook = MonthFile("Server Logbook");
    EXPECT_TRUE(FileEventuallyHas(logbook, "Warning: network handling: corrupt packet\r\n"));
    EXPECT_TRUE(FileEventuallyHas(logbook, "Warning: network handling: unknown packet\r\n"));
}

TEST_F(ServerEndToEnd, SplitAndCombinedRequestsAreServed) {
    platform::TcpSocket s = Raw();
    EXPECT_TRUE(Exchange(s, Bytes(kPing.begin(), kPing.begin() + 3), 7, 300).empty());
    EXPECT_EQ(Exchange(s, Bytes(kPing.begin() + 3, kPing.end()), 7), kPingAnswer);

    Bytes two = kPing;
    two.insert(two.end(), kLogout.begin(), kLogout.end());
    Bytes both = kPingAnswer;
    both.insert(both.end(), kLogoutAnswer.begin(), kLogoutAnswer.end());
    EXPECT_EQ(Exchange(s, two, 14), both);
}

TEST_F(ServerEndToEnd, TwoHundredFiftyParallelConnectionsAreServedAndThe251stIsNot) {
    // The slot of the start-up ping is free again as soon as that connection has ended.
    ASSERT_TRUE(test::Eventually([&] {
        return dir_.Read("stderr.txt").find("Client closed, Thread 0 wll end") != std::string::npos;
    }));
    std::vector<platform::TcpSocket> sockets;
    for (int i = 0; i < 250; ++i) {
        sockets.push_back(Raw());
        ASSERT_EQ(Exchange(sockets.back(), kPing, 7), kPingAnswer) << "connection " << i;
    }
    platform::TcpSocket extra = Raw();
    EXPECT_EQ(extra.WaitReadable(5000), platform::TcpSocket::WaitResult::PeerClosed);
    // The others are still served.
    EXPECT_EQ(Exchange(sockets.front(), kPing, 7), kPingAnswer);
    EXPECT_EQ(Exchange(sockets.back(), kPing, 7), kPingAnswer);
}

TEST_F(ServerEndToEnd, APeerThatDisconnectsWhileLoggedInIsLoggedOutInTheUserLogOnly) {
    {
        auto session = Session(kGlobalKey, 5000);
        ASSERT_TRUE(session->ConnectAndLogin("Alpha", "ann", "ann-pw", "ws"));
        session->CloseConnection();
    }
    EXPECT_TRUE(FileEventuallyHas(MonthFile("Server UserLog"),
                                  ": User ann logged out on project Alpha from IP 127.0.0.1"));
    EXPECT_TRUE(FileEventuallyHas("stderr.txt", "wll end"));
    EXPECT_EQ(dir_.Read(MonthFile("Server Logbook")).find("logged out"), std::string::npos);
    EXPECT_EQ(dir_.Read("stderr.txt").find("logged out"), std::string::npos);
}

TEST_F(ServerEndToEnd, SeededRandomByteStreamsNeverStopTheServer) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        {
            platform::TcpSocket s = Raw();
            for (int chunk = 0; chunk < 8; ++chunk) {
                Bytes bytes(1 + rng() % 1500);
                for (auto& b : bytes) {
                    b = static_cast<std::uint8_t>(rng());
                }
                if (rng() % 3 == 0) {
                    bytes[0] = 0xAA;
                    if (bytes.size() > 1) {
                        bytes[1] = 0x55;
                    }
                }
                s.SendAll(bytes.data(), bytes.size());
            }
        }
        platform::TcpSocket next = Raw();
        ASSERT_EQ(Exchange(next, kPing, 7), kPingAnswer) << "seed " << seed;
    }
    EXPECT_TRUE(server_.Alive());
}

TEST_F(ServerEndToEnd, SighupRestartsTheCore) {
    ASSERT_TRUE(server_.Signal(SIGHUP));
    ASSERT_TRUE(FileEventuallyHas(MonthFile("Server Logbook"), "Server application terminated"));
    EXPECT_TRUE(WaitUntilServing());
    EXPECT_TRUE(server_.Alive());
}

TEST_F(ServerEndToEnd, SigtermEndsWithExitCodeZeroAndTheLastLogbookLine) {
    ASSERT_TRUE(server_.Signal(SIGTERM));
    EXPECT_EQ(server_.Wait(), 0);
    EXPECT_NE(dir_.Read(MonthFile("Server Logbook")).find("Warning: Server application terminated"),
              std::string::npos);
}

TEST_F(ServerEndToEnd, SigintEndsWithExitCodeZeroToo) {
    ASSERT_TRUE(server_.Signal(SIGINT));
    EXPECT_EQ(server_.Wait(), 0);
    EXPECT_NE(dir_.Read(MonthFile("Server Logbook")).find("Warning: Server application terminated"),
              std::string::npos);
}

TEST(ServerListener, APortItCannotListenOnEndsTheHeadlessServerWithCode1AndTheReason) {
    platform::TcpSocket taken;
    ASSERT_TRUE(taken.Create());
    ASSERT_TRUE(taken.Listen(0, 1));
    const std::string inUse = std::to_string(taken.LocalPort());
    const struct {
        std::string port;
        std::string line;
    } cases[] = {
        {inUse, "QuillboxServer: cannot listen on 0.0.0.0:" + inUse + ": Address already in use\n"},
        {"70000",
         "QuillboxServer: cannot listen on 0.0.0.0:70000: the port is out of range (1 to 65535)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        test::TempDir dir;
        dir.Write("Config/QuillboxServer.xml",
                  "<?xml version=\"1.0\"?><QuillboxServer_Config><General><TCPIPListenPort>" +
                      c.port + "</TCPIPListenPort></General></QuillboxServer_Config>");
        test::ServerProcess server;
        ASSERT_TRUE(server.Start(QB_SERVER_BINARY, {"--headless", "--workdir", dir.path()},
                                 dir / "stderr.txt"));
        EXPECT_EQ(server.Wait(), 1);
        const std::string err = dir.Read("stderr.txt");
        ASSERT_GE(err.size(), c.line.size());
        EXPECT_EQ(err.substr(err.size() - c.line.size()), c.line) << err;
        const std::string text = c.line.substr(16, c.line.size() - 17);  // no name, no newline
        EXPECT_NE(dir.Read(test::MonthLogFile("Server Logbook")).find("Error: " + text),
                  std::string::npos);
    }
}

TEST(HeadlessServer, ALogbookThatCannotBeOpenedIsToldOnStderrAndTheServerServesOn) {
    test::TempDir dir;
    const int port = test::FreePort();
    dir.Write("logs", "a file where the logs folder belongs");
    dir.Write("Config/QuillboxServer.xml",
              "<?xml version=\"1.0\"?><QuillboxServer_Config><General><TCPIPListenPort>" +
                  std::to_string(port) + "</TCPIPListenPort></General></QuillboxServer_Config>");
    test::ServerProcess server;
    ASSERT_TRUE(server.Start(QB_SERVER_BINARY, {"--headless", "--workdir", dir.path()},
                             dir / "stderr.txt"));
    ASSERT_TRUE(test::WaitUntilServing(port, 200));
    const std::string logbook = test::MonthLogFile("Server Logbook").substr(5);  // after "logs/"
    const std::string text = "beim Zugriff auf die Datei '.\\logs\\" + logbook + "'";
    ASSERT_TRUE(test::Eventually(
        [&] { return dir.Read("stderr.txt").find(text) != std::string::npos; }, 5000));
    EXPECT_TRUE(test::AnswersPing(port));
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(), 0);
}

TEST_F(ServerEndToEnd, TheLogbookSaysWhereTheServerListens) {
    EXPECT_TRUE(test::Eventually(
        [&] {
            return dir_.Read(MonthFile("Server Logbook")).find("Warning: listening on 0.0.0.0:") !=
                   std::string::npos;
        },
        5000));
}

TEST(ServerCommandLine, WithoutHeadlessOrWithAnUnknownOptionItEndsWithCode2) {
    test::TempDir dir;
    const std::vector<std::vector<std::string>> cases = {{}, {"--bogus"}, {"--workdir"}};
    for (const auto& args : cases) {
        test::ServerProcess p;
        std::vector<std::string> all = args;
        if (!args.empty() && args[0] == "--workdir") {
            all = {"--headless", "--workdir"};
        }
        ASSERT_TRUE(p.Start(QB_SERVER_BINARY, all, dir / "stderr.txt"));
        EXPECT_EQ(p.Wait(), 2);
        EXPECT_FALSE(dir.Read("stderr.txt").empty());
    }
    test::ServerProcess p;
    ASSERT_TRUE(p.Start(QB_SERVER_BINARY, {}, dir / "stderr.txt"));
    EXPECT_EQ(p.Wait(), 2);
    EXPECT_NE(dir.Read("stderr.txt").find("--headless"), std::string::npos);
}

}  // namespace
}  // namespace quillbox
