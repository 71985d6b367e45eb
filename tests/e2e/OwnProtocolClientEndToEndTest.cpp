// The real client and remote tool against the real server over Quillbox's own protocol: the
// interoperation table (own protocol and the old wire, IPv4, IPv6 and a host name), and what a
// recording proxy sees of a cycle, another server at the pinned address, a proxy that drops
// the TLS handshake, and a client without the global key.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ClientRuns.h"
#include "RealServerTest.h"
#include "ServerProcess.h"
#include "common/crypto/Credentials.h"
#include "protocol/own/ServerIdentity.h"
#include "remote/RemoteAdministration.h"

#ifndef QB_CLIENT_BINARY
#error "QB_CLIENT_BINARY must name the client program"
#endif

namespace quillbox {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "pw-Secret-7781";
constexpr const char* kContent = "CONTENT-MARKER-5c1e";
constexpr const char* kFileName = "quarterly-secret-name.txt";

// A loopback proxy in front of a port that keeps what passed each way. With dropHandshake, a
// connection that starts with a TLS record goes no further: it is closed at once.
class RecordingProxy {
  public:
    RecordingProxy(int target, bool dropHandshake)
        : target_(target), dropHandshake_(dropHandshake) {
        listener_.Listen(0, 8);
        port_ = listener_.LocalPort();
        thread_ = std::thread([this] { Serve(); });
    }
    ~RecordingProxy() {
        stop_ = true;
        thread_.join();
    }
    int Port() const { return port_; }
    std::string FromClient() const {
        std::lock_guard lock(mutex_);
        return up_;
    }
    std::string FromServer() const {
        std::lock_guard lock(mutex_);
        return down_;
    }
    // The first bytes of each connection the client made.
    std::vector<std::string> Openings() const {
        std::lock_guard lock(mutex_);
        return openings_;
    }

  private:
    void Pump(platform::TcpSocket& from, platform::TcpSocket& to, std::string& record, bool first) {
        std::vector<char> buffer(1 << 16);
        while (!stop_) {
            const long n = from.ReceiveWithin(buffer.data(), buffer.size(), 50);
            if (n < 0 || (n == 0 && from.PeerClosed())) {
                break;
            }
            if (n == 0) {
                continue;
            }
            {
                std::lock_guard lock(mutex_);
                if (first) {
                    openings_.emplace_back(buffer.data(), std::min<long>(n, 8));
                    first = false;
                }
                record.append(buffer.data(), static_cast<std::size_t>(n));
            }
            if (dropHandshake_ && &record == &up_ && buffer[0] == 0x16) {
                break;
            }
            if (!to.SendAll(buffer.data(), static_cast<std::size_t>(n))) {
                break;
            }
        }
        // Both pumps of a connection end here; the sockets close once both have.
        from.Shutdown();
        to.Shutdown();
    }
    void Serve() {
        std::vector<std::thread> pumps;
        std::vector<std::unique_ptr<platform::TcpSocket>> sockets;
        while (!stop_) {
            auto client = std::make_unique<platform::TcpSocket>();
            platform::PeerAddress peer;
            if (!listener_.Accept(*client, peer, 50)) {
                continue;
            }
            auto server = std::make_unique<platform::TcpSocket>();
            if (!server->Create() || !server->Connect("127.0.0.1", target_)) {
                continue;
            }
            platform::TcpSocket& c = *client;
            platform::TcpSocket& s = *server;
            pumps.emplace_back([this, &c, &s] { Pump(c, s, up_, true); });
            pumps.emplace_back([this, &c, &s] { Pump(s, c, down_, false); });
            sockets.push_back(std::move(client));
            sockets.push_back(std::move(server));
        }
        for (std::thread& t : pumps) {
            t.join();
        }
    }

    int target_;
    bool dropHandshake_;
    platform::TcpSocket listener_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::string up_, down_;
    std::vector<std::string> openings_;
    std::thread thread_;
};

class OwnProtocolClientEndToEnd : public test::RealServerTest {
  protected:
    void StartWith(const std::string& general = "") {
        dir_.Write("Rootfolder/Alpha/Docs/" + std::string(kFileName), kContent);
        StartServer(
            Config("<LogLevel>Info</LogLevel><ActivateRemote>TRUE</ActivateRemote>"
                   "<PasswordRemote>" +
                       HashPassword("admin-pw") + "</PasswordRemote>" + general,
                   Project(1, "Alpha", "ann", kPassword)));
    }
    std::string ServerFingerprint() const {
        bool made = false;
        std::string error;
        auto identity = protocol::own::LoadOrMakeServerIdentity(dir_ / "Config", made, error);
        EXPECT_FALSE(made);
        return identity ? identity->Fingerprint() : std::string();
    }

    // A client working folder "name" with one project; more General settings when given.
    std::string Client(const std::string& name, const std::string& address, int port,
                       const std::string& general = "", const std::string& key = kGlobalKey) {
        const std::string work = dir_ / name;
        fs::create_directories(work + "/root");
        dir_.Write(name + "/Config/QuillboxClient.xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuillboxClient_Config><General>"
                   "<ClientName>ws</ClientName><GlobalKey>" +
                       key + "</GlobalKey><LogLevel>Info</LogLevel><ServerListenPort>" +
                       std::to_string(port) + "</ServerListenPort><ServerAddress>" + address +
                       "</ServerAddress>" + general +
                       "</General><Project1><Projectname>Alpha</Projectname><Rootpath>" + work +
                       "/root</Rootpath><Username>ann</Username><Userpassword>" +
                       EncryptClientPassword(kPassword) +
                       "</Userpassword></Project1></QuillboxClient_Config>\n");
        return work;
    }
    static int RunClient(const std::string& work) { return test::RunClientOnce(work); }
    static std::string PinnedIn(const std::string& work) {
        return test::ClientGeneralSetting(work, "ServerIdentity");
    }
};

TEST_F(OwnProtocolClientEndToEnd, ClientsOfEitherWireOverEachAddressFamilySynchronise) {
    StartWith();
    const std::string fingerprint = ServerFingerprint();
    ASSERT_FALSE(fingerprint.empty());
    const struct {
        const char* address;
        bool olderServer;
    } cases[] = {{"127.0.0.1", false}, {"::1", false}, {"localhost", false},
                 {"127.0.0.1", true},  {"::1", true},  {"localhost", true}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + (c.olderServer ? " old wire" : " own protocol"));
        const std::string name = "client" + std::to_string(++n);
        const std::string work =
            Client(name, c.address, port_, c.olderServer ? "<OlderServer>TRUE</OlderServer>" : "");
        dir_.Write(name + "/root/Docs/from-" + name + ".txt", name);
        ASSERT_EQ(RunClient(work), 0) << dir_.Read(name + "/stderr.txt");
        EXPECT_EQ(dir_.Read(name + "/root/Docs/" + std::string(kFileName)), kContent);
        EXPECT_TRUE(Eventually(
            [&] { return dir_.Read("Rootfolder/Alpha/Docs/from-" + name + ".txt") == name; }));
        // Only the own protocol pins the server; its first connection says so once.
        EXPECT_EQ(PinnedIn(work), c.olderServer ? "" : fingerprint);
        const std::string log = dir_.Read(name + "/stderr.txt");
        EXPECT_EQ(log.find("trusted on first use") != std::string::npos, !c.olderServer) << log;
    }
}

TEST_F(OwnProtocolClientEndToEnd, TheRemoteToolPingsAndDownloadsOverEitherWire) {
    StartWith();
    for (const char* address : {"127.0.0.1", "::1", "localhost"}) {
        for (const bool older : {false, true}) {
            SCOPED_TRACE(std::string(address) + (older ? " old wire" : " own protocol"));
            fs::create_directories(dir_ / "tool");
            protocol::ClientSessionSettings s;
            s.transport = older ? protocol::ClientSessionSettings::Transport::OldWire
                                : protocol::ClientSessionSettings::Transport::Own;
            remote::RemoteAdministration tool(dir_ / "tool", s);
            const remote::RemoteFields fields{address, std::to_string(port_), kGlobalKey,
                                              "admin-pw"};
            EXPECT_TRUE(tool.Ping(fields)) << tool.StatusLine();
            const std::string target = dir_ / "tool/logs.zip";
            fs::remove(target);
            EXPECT_TRUE(tool.DownloadLogs(fields, target)) << tool.StatusLine();
            EXPECT_GT(fs::file_size(target), 0u);
        }
    }
    // The tool pinned the server for each address it spoke the own protocol to.
    const std::string known = dir_.Read("tool/KnownServers.txt");
    EXPECT_NE(known.find("::1 " + std::to_string(port_) + " " + ServerFingerprint()),
              std::string::npos)
        << known;
}

TEST_F(OwnProtocolClientEndToEnd, ACaptureOfACycleShowsNoPasswordNoContentAndNoName) {
    StartWith();
    RecordingProxy proxy(port_, false);
    const std::string work = Client("client", "127.0.0.1", proxy.Port());
    dir_.Write("client/root/Docs/upload-" + std::string(kFileName), std::string(kContent) + "-up");
    ASSERT_EQ(RunClient(work), 0) << dir_.Read("client/stderr.txt");
    EXPECT_EQ(dir_.Read("client/root/Docs/" + std::string(kFileName)), kContent);
    const std::string seen = proxy.FromClient() + proxy.FromServer();
    ASSERT_GT(seen.size(), 1000u);
    for (const std::string& secret :
         {std::string(kPassword), std::string(kContent), std::string(kFileName),
          std::string(kGlobalKey), std::string("ann")}) {
        EXPECT_EQ(seen.find(secret), std::string::npos) << secret;
    }
}

TEST_F(OwnProtocolClientEndToEnd, AnotherServerAtThePinnedAddressIsRefusedAndHearsNothing) {
    StartWith();
    const std::string first = ServerFingerprint();
    const std::string work = Client("client", "127.0.0.1", port_);
    ASSERT_EQ(RunClient(work), 0) << dir_.Read("client/stderr.txt");
    ASSERT_EQ(PinnedIn(work), first);

    // Another server with another key takes the same port.
    ASSERT_TRUE(server_.Signal(SIGTERM));
    ASSERT_EQ(server_.Wait(), 0);
    fs::remove(dir_ / "Config/ServerIdentity.key");
    fs::remove(dir_ / "Config/ServerIdentity.crt");
    dir_.Write("Rootfolder/Alpha/Docs/planted.txt", "planted");
    ASSERT_TRUE(server_.Start(QB_SERVER_BINARY, {"--headless", "--workdir", dir_.path()},
                              dir_ / "stderr2.txt"));
    ASSERT_TRUE(WaitUntilServing());
    const std::string second = ServerFingerprint();
    ASSERT_NE(first, second);
    fs::remove(work + "/stderr.txt");
    EXPECT_NE(RunClient(work), 0);
    const std::string log = dir_.Read("client/stderr.txt");
    EXPECT_NE(log.find("presents the identity " + second + ", but this client has pinned " + first),
              std::string::npos)
        << log;
    EXPECT_FALSE(fs::exists(work + "/root/Docs/planted.txt"));
    EXPECT_EQ(PinnedIn(work), first);
}

TEST_F(OwnProtocolClientEndToEnd, AProxyThatDropsTheHandshakeGetsNoOldWireFromAPinnedClient) {
    StartWith();
    const std::string work = Client("client", "127.0.0.1", port_);
    ASSERT_EQ(RunClient(work), 0) << dir_.Read("client/stderr.txt");
    RecordingProxy proxy(port_, true);
    const std::string moved = Client("moved", "127.0.0.1", proxy.Port(),
                                     "<ServerIdentity>" + PinnedIn(work) + "</ServerIdentity>");
    EXPECT_NE(RunClient(moved), 0);
    ASSERT_FALSE(proxy.Openings().empty());
    for (const std::string& opening : proxy.Openings()) {
        EXPECT_EQ(opening[0], '\x16');  // a TLS handshake, never the old wire's AA 55
    }
    EXPECT_FALSE(fs::exists(moved + "/root/Docs/" + std::string(kFileName)));
}

TEST_F(OwnProtocolClientEndToEnd, AClientWithoutTheGlobalKeyGetsNoSession) {
    StartWith();
    const std::string work = Client("client", "127.0.0.1", port_, "", "not-the-key");
    EXPECT_NE(RunClient(work), 0);
    const std::string log = dir_.Read("client/stderr.txt");
    EXPECT_NE(log.find("unable to log in for project Alpha"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(work + "/root/Docs/" + std::string(kFileName)));
}

}  // namespace
}  // namespace quillbox
