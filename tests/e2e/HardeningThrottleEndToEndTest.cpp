// Guessers and slot hoarders against the real server, each played by a small peer that speaks
// the old wire from a loopback address of its own, while a real peer logs in from another and
// the real client program synchronises.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "RealServerTest.h"
#include "common/crypto/Credentials.h"
#include "platform/Tcp.h"
#include "protocol/wire/Payloads.h"
#include "support/WirePeer.h"

#ifndef QB_CLIENT_BINARY
#error "QB_CLIENT_BINARY must name the client program"
#endif

namespace quillbox {
namespace {

namespace fs = std::filesystem;
using platform::TcpSocket;

constexpr const char* kProject = "P";
constexpr const char* kUser = "u";
constexpr const char* kUserPassword = "pw";
constexpr const char* kRemotePassword = "remote-pw";
constexpr const char* kAttacker = "127.0.0.2";

// Without waiting: the server has closed the connection (answers still waiting are read away).
bool IsClosedByServer(TcpSocket& s) {
    std::uint8_t drain[256];
    for (;;) {
        const auto r = s.WaitReadable(0);
        if (r == TcpSocket::WaitResult::PeerClosed || r == TcpSocket::WaitResult::Error) {
            return true;
        }
        if (r != TcpSocket::WaitResult::Readable) {
            return false;
        }
        const long got = s.ReceiveNow(drain, sizeof drain);
        if (got <= 0) {
            return s.PeerClosed();
        }
    }
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

class HardeningThrottleEndToEnd : public test::RealServerTest {
  protected:
    // Short waits, so that a guesser reaches the lock-out within seconds.
    void Start(const std::string& more = "") {
        fs::create_directories(dir_ / "Rootfolder/P");
        dir_.Write("Rootfolder/P/news.txt", "for the real client");
        StartServer(
            Config("<LogLevel>Info</LogLevel><ActivateRemote>true</ActivateRemote>"
                   "<PasswordRemote>" +
                       HashPassword(kRemotePassword) +
                       "</PasswordRemote><LoginDelayMaxSeconds>1</LoginDelayMaxSeconds>"
                       "<LoginLockoutAfterFailures>6</LoginLockoutAfterFailures>"
                       "<LoginUserDelayMaxSeconds>1</LoginUserDelayMaxSeconds>" +
                       more,
                   Project(1, kProject, kUser, kUserPassword)));
        ASSERT_TRUE(Eventually([&] { return fs::exists(dir_ / "Config/Scanresult_P_u.xml"); }));
        fs::create_directories(client_ / "root");
        client_.Write("Config/QuillboxClient.xml",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuillboxClient_Config>"
                      "<General><ClientName>ws</ClientName><GlobalKey>" +
                          std::string(kGlobalKey) +
                          "</GlobalKey><LogLevel>Info</LogLevel><ServerListenPort>" +
                          std::to_string(port_) +
                          "</ServerListenPort><ServerAddress>127.0.0.1</ServerAddress>"
                          "</General><Project1><Projectname>P</Projectname><Rootpath>" +
                          (client_ / "root") + "</Rootpath><Username>u</Username><Userpassword>" +
                          EncryptClientPassword(kUserPassword) +
                          "</Userpassword></Project1></QuillboxClient_Config>\n");
    }

    // One --once cycle of the real client program: its exit code.
    int ClientCycle() {
        test::ServerProcess client;
        if (!client.Start(QB_CLIENT_BINARY, {"--headless", "--once", "--workdir", client_.path()},
                          client_ / "stderr.txt")) {
            return -1;
        }
        return client.Wait();
    }

    // Wrong passwords from one address over parallel connections; each connection sends a
    // burst and waits until the server closes it, then the next one comes. Returns how many
    // bytes the server answered to them (none is right).
    int Guess(int connections, int rounds, bool remote) {
        std::atomic<int> answered{0};
        std::vector<std::thread> threads;
        for (int c = 0; c < connections; ++c) {
            threads.emplace_back([&, c] {
                for (int round = 0; round < rounds; ++round) {
                    // A peer that has the global key (every client has it).
                    test::WirePeer peer;
                    if (!peer.Connect(port_, "127.0.0.1", kAttacker) ||
                        !peer.ExchangeKey(kGlobalKey)) {
                        continue;  // refused at once: the address holds too many already
                    }
                    for (int i = 0; i < 8; ++i) {
                        const std::string guess =
                            "guess-" + std::to_string(c) + "-" + std::to_string(round * 8 + i);
                        peer.SendRaw(remote ? peer.Encrypted(protocol::Command::LoginServerRemote,
                                                             protocol::BuildRemoteLogin({guess}))
                                            : peer.Encrypted(protocol::Command::Login,
                                                             protocol::BuildLogin(
                                                                 {kUser, guess, kProject, "ws"})));
                    }
                    int bytes = 0;
                    EXPECT_TRUE(Eventually(
                        [&] {
                            bytes += static_cast<int>(peer.ReadAnswer(100).size());
                            return peer.ServerClosed();
                        },
                        30000));
                    answered += bytes;
                }
            });
        }
        for (auto& t : threads) {
            t.join();
        }
        return answered.load();
    }

    // The right password, from an address: whether it was let in.
    bool RightPasswordTakenFrom(const std::string& from, bool remote, int waitMs = 5000) {
        test::WirePeer peer(waitMs);
        if (!peer.Connect(port_, "127.0.0.1", from) || !peer.ExchangeKey(kGlobalKey)) {
            return false;
        }
        return remote ? peer.LoginRemote(kRemotePassword)
                      : peer.Login(kProject, kUser, kUserPassword);
    }

    test::TempDir client_;
};

struct GuessCase {
    const char* name;
    bool remote;
    int connections;
    int rounds;  // enough bursts to reach the lock-out
};

class GuessingEndToEnd : public HardeningThrottleEndToEnd,
                         public ::testing::WithParamInterface<GuessCase> {};

// A guesser from one address, on one connection after another or on eight at once: none of
// its tries is answered, its connections are closed, it ends locked out so that even the right
// password gets no answer, and one Warning says so. Meanwhile the same account logs in from an
// address that has not failed, and the real client synchronises.
TEST_P(GuessingEndToEnd, AGuesserIsLockedOutWhileTheAccountStillLogsInFromElsewhere) {
    const GuessCase c = GetParam();
    Start();
    std::atomic<int> answered{-1};
    std::thread attack([&] { answered = Guess(c.connections, c.rounds, c.remote); });

    EXPECT_TRUE(RightPasswordTakenFrom("127.0.0.3", c.remote));
    EXPECT_EQ(ClientCycle(), 0) << client_.Read("stderr.txt");
    attack.join();
    EXPECT_EQ(answered.load(), 0);

    const std::string logbook = MonthFile("Server Logbook");
    const std::string lockLine = "log-ins from IP " + std::string(kAttacker) + " locked out for";
    ASSERT_TRUE(FileEventuallyHas(logbook, lockLine));
    EXPECT_FALSE(RightPasswordTakenFrom(kAttacker, c.remote, 3000));
    EXPECT_FALSE(RightPasswordTakenFrom(kAttacker, !c.remote, 3000));
    const std::string text = dir_.Read(logbook);
    EXPECT_EQ(Count(text, lockLine), 1) << text;
    EXPECT_NE(text.find(c.remote ? "the last for the remote tool"
                                 : "the last for user 'u' on project 'P'"),
              std::string::npos);
    EXPECT_TRUE(FileEventuallyHas("stderr.txt", "unsuccessful log-ins from IP 127.0.0.2"));
    // The real client, still: another cycle, and the file it fetched.
    EXPECT_EQ(ClientCycle(), 0) << client_.Read("stderr.txt");
    EXPECT_EQ(client_.Read("root/news.txt"), "for the real client");
}

INSTANTIATE_TEST_SUITE_P(Cases, GuessingEndToEnd,
                         ::testing::Values(GuessCase{"UserOnOneConnection", false, 1, 3},
                                           GuessCase{"UserOnEight", false, 8, 2},
                                           GuessCase{"RemoteOnOneConnection", true, 1, 3},
                                           GuessCase{"RemoteOnEight", true, 8, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Silent connections from nine addresses, each as many as one address may hold, reconnecting
// as soon as one is closed: they share only part of the slots, and the real client still logs
// in and synchronises while they go on. A peer that sends one byte a second of a request it
// never finishes is closed at the login limit all the same.
TEST_F(HardeningThrottleEndToEnd, SilentConnectionsFromNineAddressesDoNotKeepTheClientOut) {
    Start("<LoginTimeoutSeconds>3</LoginTimeoutSeconds>");
    std::vector<std::string> hosts;
    for (int h = 2; h <= 10; ++h) {
        hosts.push_back("127.0.0." + std::to_string(h));
    }
    TcpSocket trickle;
    ASSERT_TRUE(trickle.Create() && trickle.BindLocal("127.0.0.11") &&
                trickle.Connect("127.0.0.1", port_));
    const std::uint8_t start[] = {0xAA, 0x55, 0x11, 0xF0};
    ASSERT_TRUE(trickle.SendAll(start, sizeof start));
    std::atomic<bool> stop{false};
    std::atomic<int> opened{0};
    std::thread hoard([&] {
        std::vector<std::vector<TcpSocket>> held(hosts.size());
        while (!stop.load()) {
            for (std::size_t h = 0; h < hosts.size(); ++h) {
                auto& mine = held[h];
                std::erase_if(mine, [](TcpSocket& s) { return IsClosedByServer(s); });
                while (mine.size() < 32 && !stop.load()) {
                    TcpSocket s;
                    if (!s.Create() || !s.BindLocal(hosts[h]) || !s.Connect("127.0.0.1", port_)) {
                        break;
                    }
                    mine.push_back(std::move(s));
                    ++opened;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    ASSERT_TRUE(Eventually([&] { return opened.load() >= 9 * 32; }, 20000));
    EXPECT_EQ(ClientCycle(), 0) << client_.Read("stderr.txt");
    EXPECT_EQ(client_.Read("root/news.txt"), "for the real client");
    bool trickleClosed = false;
    for (int i = 0; i < 30 && !trickleClosed; ++i) {
        const std::uint8_t byte = 0x01;
        trickle.SendAll(&byte, 1);
        trickleClosed = Eventually([&] { return IsClosedByServer(trickle); }, 1000);
    }
    EXPECT_TRUE(trickleClosed);
    EXPECT_EQ(ClientCycle(), 0) << client_.Read("stderr.txt");
    stop = true;
    hoard.join();
    // The first refusal has a line at once, those that follow one line a minute.
    EXPECT_TRUE(FileEventuallyHas(MonthFile("Server Logbook"), " connections not logged in from "))
        << dir_.Read(MonthFile("Server Logbook"));
}

}  // namespace
}  // namespace quillbox
