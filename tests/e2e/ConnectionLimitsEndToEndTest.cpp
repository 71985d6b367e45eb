// Strangers against the real server: connections that never log in (silent, or pinging with a
// wrong global key), many connections from one host and a stream of garbage, while the real
// client program synchronises.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "RealServerTest.h"
#include "common/crypto/Credentials.h"
#include "platform/Tcp.h"
#include "protocol/wire/Payloads.h"

#ifndef QB_CLIENT_BINARY
#error "QB_CLIENT_BINARY must name the client program"
#endif

namespace quillbox {
namespace {

namespace fs = std::filesystem;
using platform::TcpSocket;

const protocol::Bytes kPing = {0xAA, 0x55, 0x01, 0x02, 0xCC, 0x33, 0x03};

TcpSocket ConnectFrom(const std::string& localAddress, int port) {
    TcpSocket s;
    EXPECT_TRUE(s.Create());
    EXPECT_TRUE(s.BindLocal(localAddress));
    EXPECT_TRUE(s.Connect("127.0.0.1", port));
    return s;
}

bool Pinged(TcpSocket& s) {
    std::uint8_t answer[7] = {};
    return s.SendAll(kPing.data(), kPing.size()) && s.ReceiveFor(answer, 7, 5000) == 7 &&
           answer[0] == 0xCC && answer[2] == 0x01;
}

// What a stranger without the global key does to keep its connection: a session key asked
// for with a wrong key, a login nobody can decrypt, a ping; every few seconds.
void PestOnce(TcpSocket& s) {
    const protocol::Bytes keyRequest = protocol::BuildGetSessionKeyRequest(
        protocol::RandomKey(), protocol::BootstrapKey("not-the-global-key"));
    const protocol::Bytes login = *protocol::BuildEncryptedRequest(
        protocol::Command::Login, *protocol::BuildLogin({"u", "guess", "P", "x"}),
        protocol::RandomKey());
    for (const protocol::Bytes* request : {&keyRequest, &login, &kPing}) {
        s.SendAll(request->data(), request->size());
    }
    std::uint8_t drain[256];
    while (s.ReceiveNow(drain, sizeof drain) > 0) {
    }
}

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
        if (s.ReceiveNow(drain, sizeof drain) <= 0) {
            return s.PeerClosed();
        }
    }
}

bool ClosedByServer(TcpSocket& s, int waitMs) {
    return test::Eventually([&] { return IsClosedByServer(s); }, waitMs);
}

int CountLines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

class ConnectionLimitsEndToEnd : public test::RealServerTest {
  protected:
    void Start(const std::string& limits) {
        fs::create_directories(dir_ / "Rootfolder/P");
        dir_.Write("Rootfolder/P/news.txt", "for the real client");
        StartServer(Config("<LogLevel>Info</LogLevel>" + limits, Project(1, "P", "u", "pw")));
        ASSERT_TRUE(Eventually([&] { return fs::exists(dir_ / "Config/Scanresult_P_u.xml"); }));
        fs::create_directories(client_ / "root");
        client_.Write("Config/QuillboxClient.xml",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuillboxClient_Config>"
                      "<General><ClientName>ws</ClientName><GlobalKey>" +
                          std::string(kGlobalKey) +
                          "</GlobalKey><LogLevel>Info</LogLevel>"
                          "<ServerListenPort>" +
                          std::to_string(port_) +
                          "</ServerListenPort><ServerAddress>127.0.0.1</ServerAddress>"
                          "</General><Project1><Projectname>P</Projectname><Rootpath>" +
                          (client_ / "root") +
                          "</Rootpath><Username>u</Username>"
                          "<Userpassword>" +
                          EncryptClientPassword("pw") +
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

    // Cycles until one succeeds or limitMs has passed; true when one did.
    bool ClientCompletesACycle(int limitMs) {
        return Eventually([&] { return ClientCycle() == 0; }, limitMs);
    }

    test::TempDir client_;
};

// 250 silent connections and 250 pingers without the global key, from sixteen hosts, so the
// per-address limit does not hold them back: they take every slot, and the login limit (3 s
// here) gives the slots back although the pingers keep sending. Without it the pingers would
// hold their slots for good and the silent ones for the 179 s of the idle rule.
TEST_F(ConnectionLimitsEndToEnd, StrangersThatNeverLogInGiveTheirSlotsBackAtTheLoginLimit) {
    Start("<LoginTimeoutSeconds>3</LoginTimeoutSeconds>");
    std::vector<TcpSocket> silent, pingers;
    for (int i = 0; i < 500; ++i) {
        const std::string from = "127.0.0." + std::to_string(2 + i % 16);
        (i % 2 == 0 ? silent : pingers).push_back(ConnectFrom(from, port_));
    }
    std::atomic<bool> stop{false};
    std::thread pest([&] {
        while (!stop.load()) {
            for (TcpSocket& s : pingers) {
                PestOnce(s);
            }
            for (int i = 0; i < 20 && !stop.load(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    });

    const bool cycled = ClientCompletesACycle(60000);
    stop = true;
    pest.join();
    EXPECT_TRUE(cycled) << client_.Read("stderr.txt");
    EXPECT_EQ(client_.Read("root/news.txt"), "for the real client");
    // No stranger kept its connection.
    const auto open = [&] {
        int n = 0;
        for (std::vector<TcpSocket>* group : {&silent, &pingers}) {
            for (TcpSocket& s : *group) {
                n += IsClosedByServer(s) ? 0 : 1;
            }
        }
        return n;
    };
    EXPECT_TRUE(Eventually([&] { return open() == 0; }, 20000)) << open() << " still open";
    EXPECT_TRUE(FileEventuallyHas("stderr.txt", ": no login within 3 seconds"));
}

// One host gets 32 connections (the default); the rest from it are closed at once, while
// another host, and the real client, are served.
TEST_F(ConnectionLimitsEndToEnd, OneHostGetsItsShareOfTheSlotsAndAnotherHostIsServed) {
    // The shares of connections not logged in are set beyond the crowd: this is the limit of
    // all connections of one address.
    Start(
        "<LoginTimeoutSeconds>600</LoginTimeoutSeconds><PreLoginSlots>250</PreLoginSlots>"
        "<PreLoginSlotsPerAddress>250</PreLoginSlotsPerAddress><PreLoginSlotsPerRange>250"
        "</PreLoginSlotsPerRange>");
    std::vector<TcpSocket> crowd;
    for (int i = 0; i < 40; ++i) {
        crowd.push_back(ConnectFrom("127.0.0.2", port_));
    }
    int served = 0, refused = 0;
    for (TcpSocket& s : crowd) {
        if (Pinged(s)) {
            ++served;
        } else if (ClosedByServer(s, 5000)) {
            ++refused;
        }
    }
    EXPECT_EQ(served, 32);
    EXPECT_EQ(refused, 8);

    TcpSocket other = ConnectFrom("127.0.0.3", port_);
    EXPECT_TRUE(Pinged(other));
    EXPECT_EQ(ClientCycle(), 0) << client_.Read("stderr.txt");
    EXPECT_EQ(client_.Read("root/news.txt"), "for the real client");
    // The crowd is still served.
    EXPECT_TRUE(Pinged(crowd.front()));
    EXPECT_TRUE(FileEventuallyHas(MonthFile("Server Logbook"),
                                  "connection from IP 127.0.0.2 refused: more than 32 "
                                  "connections from one address"));
}

// 10 MiB of garbage on one connection adds a handful of lines to the logbook, not one per
// read; the login limit is set beyond the stream, so the whole of it is read.
TEST_F(ConnectionLimitsEndToEnd, AStreamOfGarbageAddsABoundedNumberOfLines) {
    Start("<LoginTimeoutSeconds>600</LoginTimeoutSeconds>");
    const std::string logbook = MonthFile("Server Logbook");
    const int before = CountLines(dir_.Read(logbook));

    std::mt19937 random(17);
    std::vector<std::uint8_t> garbage(10u << 20);
    for (auto& b : garbage) {
        b = static_cast<std::uint8_t>(random());
    }
    TcpSocket s = ConnectFrom("127.0.0.1", port_);
    ASSERT_TRUE(s.SendAll(garbage.data(), garbage.size()));
    // Still served after all of it, once a packet starts cleanly again: zeros end whatever
    // request the garbage seemed to begin, then a ping in a read of its own is answered.
    const std::vector<std::uint8_t> zeros(2000, 0);
    bool answered = false;
    for (int attempt = 0; attempt < 20 && !answered; ++attempt) {
        ASSERT_TRUE(s.SendAll(zeros.data(), zeros.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        answered = Pinged(s);
    }
    EXPECT_TRUE(answered);
    s.Close();

    ASSERT_TRUE(FileEventuallyHas(logbook, "more warnings not logged for the connection"));
    const int added = CountLines(dir_.Read(logbook)) - before;
    EXPECT_GE(added, 2);
    EXPECT_LE(added, 10) << dir_.Read(logbook);
}

}  // namespace
}  // namespace quillbox
