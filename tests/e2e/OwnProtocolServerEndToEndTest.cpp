// The real server on its own protocol, through a test peer that speaks it with the shared code:
// log-in, listing, downloads and uploads with their SHA-256, refusals by rights and names, the
// old wire beside it on the same port (and refused when older clients are not accepted), and a
// byte altered in flight, which ends the connection with the files unchanged.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>

#include "RealServerTest.h"
#include "common/crypto/Credentials.h"
#include "platform/FileSystem.h"
#include "protocol/own/Payload.h"
#include "protocol/own/ServerIdentity.h"
#include "support/OwnPeer.h"
#include "support/StaffRightsXml.h"

namespace quillbox {
namespace {

namespace fs = std::filesystem;
namespace own = protocol::own;
using own::ResultCode;
using test::OwnPeer;
using test::StaffRightsXml;

std::string Incompressible(std::size_t n) {
    std::mt19937 rng(7);
    std::string s(n, '\0');
    for (char& c : s) {
        c = static_cast<char>(rng());
    }
    return s;
}

std::string TextOf(std::size_t n) {
    std::string s;
    while (s.size() < n) {
        s += "line " + std::to_string(s.size()) + " of a text that compresses well\n";
    }
    s.resize(n);
    return s;
}

std::vector<std::uint8_t> FolderFile(const std::string& folder, const std::string& file) {
    own::PayloadWriter w;
    w.Str(folder).Str(file);
    return w.Take();
}

class OwnProtocolServerEndToEnd : public test::RealServerTest {
  protected:
    void StartWith(const std::string& general = {}) {
        Put("~RootRights.xml", StaffRightsXml(true, true));
        Put("r.txt", "root file");
        Put("~Open.xml", StaffRightsXml(true, true));
        Put("Open/f.txt", "open file");
        Put("~ReadOnly.xml", StaffRightsXml(true, false));
        Put("ReadOnly/f.txt", "kept");
        Put("~Hidden.xml", StaffRightsXml(false, false));
        Put("Hidden/h.txt", "hidden");
        dir_.Write("outside.txt", "far outside");
        fs::create_directory_symlink(dir_ / "Rootfolder", dir_ / "Rootfolder/Alpha/Link");
        const std::string config = Config(
            "<ActivateUserPrivileges>TRUE</ActivateUserPrivileges><LogLevel>Info"
            "</LogLevel><ScanIntervallProjects>600</ScanIntervallProjects>"
            "<ScanIntervallUserrights>600</ScanIntervallUserrights>" +
                general,
            Project(1, "Alpha", "ann", "ann-pw"));
        if (general.find("<AcceptOlderClients>FALSE") == std::string::npos) {
            StartServer(config);
        } else {
            // No old-wire ping is answered: serving shows on the own protocol.
            dir_.Write("Config/QuillboxServer.xml", config);
            ASSERT_TRUE(server_.Start(QB_SERVER_BINARY, {"--headless", "--workdir", dir_.path()},
                                      dir_ / "stderr.txt"));
            ASSERT_TRUE(Eventually([&] {
                OwnPeer peer;
                return peer.Connect("127.0.0.1", port_) && peer.Hello() == 1;
            }));
        }
        ASSERT_TRUE(Eventually([&] { return fs::exists(dir_ / kScanResult); }));
    }

    static constexpr const char* kScanResult = "Config/Scanresult_Alpha_ann.xml";

    void Put(const std::string& rel, const std::string& content) {
        dir_.Write("Rootfolder/Alpha/" + rel, content);
    }
    std::string Server(const std::string& rel) const {
        return dir_.Read("Rootfolder/Alpha/" + rel);
    }

    // A peer past HELLO and the log-in, to this server on host.
    std::unique_ptr<OwnPeer> LoggedIn(const std::string& host = "127.0.0.1", int port = 0) {
        auto peer = std::make_unique<OwnPeer>();
        EXPECT_TRUE(peer->Connect(host, port ? port : port_));
        EXPECT_EQ(peer->Hello(), 1);
        EXPECT_TRUE(peer->Login("ann", "Alpha", "ann-pw", kGlobalKey).Is(ResultCode::Ok));
        return peer;
    }

    std::string ServerFingerprint() const {
        std::string error;
        auto identity = own::ServerIdentity::Load(own::IdentityFilesIn(dir_ / "Config"), error);
        return identity ? identity->Fingerprint() : error;
    }
};

TEST_F(OwnProtocolServerEndToEnd, TheServerShowsItsIdentityAndLogsInOnlyWithEveryPartRight) {
    StartWith("<LoginDelayAfterFailures>9</LoginDelayAfterFailures>");
    EXPECT_EQ(platform::fs::PermissionBits(dir_ / "Config/ServerIdentity.key"), 0600u);
    struct Case {
        const char *user, *project, *password, *globalKey;
    };
    const Case refused[] = {
        {"ann", "Alpha", "ann-pw", "another-key"},
        {"ann", "Alpha", "wrong", kGlobalKey},
        {"bob", "Alpha", "ann-pw", kGlobalKey},
        {"ann", "Beta", "ann-pw", kGlobalKey},
        {"ann", "Alpha", "ann-pw", ""},
    };
    for (const Case& c : refused) {
        OwnPeer peer;
        ASSERT_TRUE(peer.Connect("127.0.0.1", port_));
        EXPECT_TRUE(own::SameFingerprint(peer.Fingerprint(), ServerFingerprint()));
        ASSERT_EQ(peer.Hello(), 1);
        const auto answer = peer.Login(c.user, c.project, c.password, c.globalKey);
        EXPECT_TRUE(answer.Is(ResultCode::LoginRefused)) << c.user << " " << c.globalKey;
        EXPECT_EQ(answer.message, own::kLoginRefusedText);
        // No session: the files stay out of reach.
        EXPECT_TRUE(peer.Fetch(own::FrameType::Listing).answer.Is(ResultCode::NotAllowed));
        EXPECT_TRUE(peer.Download("RootFolder", "r.txt").answer.Is(ResultCode::NotAllowed));
    }
    EXPECT_TRUE(FileEventuallyHas(MonthFile("Server Logbook"), "(wrong global key)"));
    auto peer = LoggedIn();
    EXPECT_TRUE(peer->Request(own::FrameType::Ping).Is(ResultCode::Ok));
    // A later client is answered with the version both speak.
    OwnPeer later;
    ASSERT_TRUE(later.Connect("127.0.0.1", port_));
    EXPECT_EQ(later.Hello(9, 0xFFFFFFFF), 1);
    EXPECT_TRUE(later.Login("ann", "Alpha", "ann-pw", kGlobalKey).Is(ResultCode::Ok));
}

TEST_F(OwnProtocolServerEndToEnd, FailedLogInsMeetTheSameThrottleAsOnTheOldWire) {
    StartWith("<LoginLockoutAfterFailures>2</LoginLockoutAfterFailures>");
    for (int i = 0; i < 2; ++i) {
        OwnPeer peer;
        ASSERT_TRUE(peer.Connect("127.0.0.1", port_));
        ASSERT_EQ(peer.Hello(), 1);
        EXPECT_TRUE(peer.Login("ann", "Alpha", "wrong", kGlobalKey).Is(ResultCode::LoginRefused));
    }
    // The address is locked out: the right password does not get in either.
    OwnPeer peer;
    ASSERT_TRUE(peer.Connect("127.0.0.1", port_));
    ASSERT_EQ(peer.Hello(), 1);
    EXPECT_TRUE(peer.Login("ann", "Alpha", "ann-pw", kGlobalKey).Is(ResultCode::Throttled));
}

TEST_F(OwnProtocolServerEndToEnd, BothAddressFamiliesAreServed) {
    StartWith();
    for (const char* host : {"127.0.0.1", "::1"}) {
        auto peer = LoggedIn(host);
        EXPECT_TRUE(peer->Download("RootFolder", "r.txt").complete) << host;
    }
    // The warnings name an IPv6 peer by its address.
    OwnPeer stranger;
    ASSERT_TRUE(stranger.Connect("::1", port_));
    ASSERT_EQ(stranger.Hello(), 1);
    EXPECT_TRUE(stranger.Login("ann", "Alpha", "wrong", kGlobalKey).Is(ResultCode::LoginRefused));
    EXPECT_TRUE(
        FileEventuallyHas(MonthFile("Server Logbook"), "(wrong password) from IP ::1 at Port"));
    // The old wire too.
    protocol::ClientSessionSettings s;
    s.serverAddress = "::1";
    s.serverPort = port_;
    s.globalKey = kGlobalKey;
    s.localRoot = dir_ / "client";
    s.tempFolder = dir_ / "clienttemp";
    protocol::ClientSession old(s, std::make_unique<test::QuietReporter>(),
                                protocol::SessionPolicy::Client());
    EXPECT_TRUE(old.ConnectAndLogin("Alpha", "ann", "ann-pw", "ws"));
}

TEST_F(OwnProtocolServerEndToEnd, ProtocolBreachesEndTheConnection) {
    StartWith();
    {
        OwnPeer peer;  // the first request must be HELLO
        ASSERT_TRUE(peer.Connect("127.0.0.1", port_));
        EXPECT_FALSE(peer.Login("ann", "Alpha", "ann-pw", kGlobalKey).Is(ResultCode::Ok));
        EXPECT_TRUE(peer.EndsConnection());
    }
    {
        auto peer = LoggedIn();  // a frame of a type no version knows
        ASSERT_TRUE(peer->Send(static_cast<own::FrameType>(0x6A), 0, peer->NextId(), {}));
        EXPECT_TRUE(peer->EndsConnection());
    }
    {
        auto peer = LoggedIn();  // a request whose fields do not fit its payload
        ASSERT_TRUE(peer->Send(own::FrameType::Download, 0, peer->NextId(), {0x00, 0x09, 'R'}));
        EXPECT_TRUE(peer->EndsConnection());
    }
}

TEST_F(OwnProtocolServerEndToEnd, ListingAndDownloadsCarryTheFilesWithTheirTimes) {
    // Written before the start: the server watches its tree, and files written after it would
    // rewrite the result while the listing is compared with it.
    Put("Open/text.txt", TextOf(3 * 1024 * 1024 + 5));
    Put("Open/noise.bin", Incompressible(2 * 1024 * 1024 + 3));
    StartWith();
    auto peer = LoggedIn();

    const auto listing = peer->Fetch(own::FrameType::Listing);
    ASSERT_TRUE(listing.complete);
    EXPECT_EQ(listing.bytes, dir_.Read(kScanResult));

    const auto small = peer->Download("RootFolder", "r.txt");
    ASSERT_TRUE(small.complete);
    EXPECT_EQ(small.bytes, "root file");
    EXPECT_EQ(small.time, *platform::fs::GetLastWriteTime(dir_ / "Rootfolder/Alpha/r.txt"));

    const auto text = peer->Download("Open", "text.txt");
    ASSERT_TRUE(text.complete);
    EXPECT_EQ(text.encoding, own::Encoding::Zstd);
    EXPECT_EQ(text.bytes, Server("Open/text.txt"));

    const auto noise = peer->Download("Open", "noise.bin");
    ASSERT_TRUE(noise.complete);
    EXPECT_EQ(noise.encoding, own::Encoding::Raw);
    EXPECT_EQ(noise.bytes, Server("Open/noise.bin"));

    EXPECT_TRUE(peer->Download("Open", "missing.txt").answer.Is(ResultCode::NotFound));
    // Emptied since the listing (an edit caught between truncation and writing): no scan lists
    // an empty file, so a copy of it would outlive the file's deletion on the client.
    Put("Open/text.txt", "");
    EXPECT_TRUE(peer->Download("Open", "text.txt").answer.Is(ResultCode::NotFound));
}

// HELLO's bit 0 asks for UTF-8 names: the listing then holds every name and requests take any
// name a listing can hold; without it the listing is the old wire's.
TEST_F(OwnProtocolServerEndToEnd, Utf8NamesAreGrantedByHelloAndChooseTheListing) {
    const std::string cjk = "\xE6\x8A\xA5\xE5\x91\x8A.txt";  // 报告.txt
    Put("Open/" + cjk, "report");
    StartWith();
    const auto login = [&](std::uint32_t features) {
        auto peer = std::make_unique<OwnPeer>();
        EXPECT_TRUE(peer->Connect("127.0.0.1", port_));
        EXPECT_EQ(peer->Hello(1, features), 1);
        EXPECT_TRUE(peer->Login("ann", "Alpha", "ann-pw", kGlobalKey).Is(ResultCode::Ok));
        return peer;
    };
    auto older = login(0);
    EXPECT_EQ(older->Features() & own::kFeatureUtf8Names, 0u);
    const auto oldListing = older->Fetch(own::FrameType::Listing);
    ASSERT_TRUE(oldListing.complete);
    EXPECT_EQ(oldListing.bytes, dir_.Read(kScanResult));
    EXPECT_EQ(oldListing.bytes.find(cjk), std::string::npos);

    auto peer = login(own::kFeatureUtf8Names);
    EXPECT_NE(peer->Features() & own::kFeatureUtf8Names, 0u);
    const auto listing = peer->Fetch(own::FrameType::Listing);
    ASSERT_TRUE(listing.complete);
    EXPECT_EQ(listing.bytes, dir_.Read("Config/Utf8/Scanresult_Alpha_ann.xml"));
    EXPECT_NE(listing.bytes.find("<Filename>" + cjk + "</Filename>"), std::string::npos);
    EXPECT_EQ(peer->Download("Open", cjk).bytes, "report");

    const std::uint64_t time = 133'000'000'000'000'000ull;
    std::string longName;
    for (int i = 0; i < 125; ++i) {
        longName += "\xCE\xB1";  // 250 bytes
    }
    EXPECT_TRUE(peer->Upload("Open\\" + std::string("\xCE\xB2"), longName, time, "long")
                    .Is(ResultCode::Ok));
    EXPECT_EQ(Server("Open/\xCE\xB2/" + longName), "long");
    // Names no listing holds, and every check of the path, stay refused.
    EXPECT_TRUE(peer->Upload("Open", "bad\xFF.txt", time, "x").Is(ResultCode::Conflict));
    EXPECT_TRUE(peer->Upload("Open", "ctl\x01.txt", time, "x").Is(ResultCode::Conflict));
    EXPECT_TRUE(peer->Upload("Open\\..", cjk, time, "x").Is(ResultCode::Conflict));
    EXPECT_TRUE(peer->Upload("Open", "a/b", time, "x").Is(ResultCode::Conflict));
    EXPECT_TRUE(peer->Download("Link", "outside.txt").answer.Is(ResultCode::Conflict));
    EXPECT_FALSE(fs::exists(dir_ / "Rootfolder/Alpha/Open/bad\xFF.txt"));
}

TEST_F(OwnProtocolServerEndToEnd, UploadsAreStoredOnlyWhenTheirHashMatches) {
    StartWith();
    auto peer = LoggedIn();
    const std::uint64_t time = 133'000'000'000'000'000ull;
    const std::string big = Incompressible(3 * 1024 * 1024 + 1);
    EXPECT_TRUE(peer->Upload("Open\\New", "big.bin", time, big).Is(ResultCode::Ok));
    EXPECT_EQ(Server("Open/New/big.bin"), big);
    EXPECT_EQ(platform::fs::GetLastWriteTime(dir_ / "Rootfolder/Alpha/Open/New/big.bin"), time);

    EXPECT_TRUE(peer->Upload("RootFolder", "top.txt", time, "at the root").Is(ResultCode::Ok));
    EXPECT_EQ(Server("top.txt"), "at the root");

    const std::string text = TextOf(700 * 1024);
    EXPECT_TRUE(peer->Upload("Open", "f.txt", time, text, own::Encoding::Zstd).Is(ResultCode::Ok));
    EXPECT_EQ(Server("Open/f.txt"), text);

    own::Sha256Digest wrong{};
    wrong[0] = 1;
    const auto tampered =
        peer->Upload("Open", "f.txt", time, "other content", own::Encoding::Raw, wrong);
    EXPECT_TRUE(tampered.Is(ResultCode::BadRequest)) << tampered.message;
    EXPECT_EQ(Server("Open/f.txt"), text);
    // A large one is written beside its receiving, and refused the same.
    const auto tamperedBig =
        peer->Upload("Open\\New", "big.bin", time, Incompressible(3 * 1024 * 1024),
                     own::Encoding::Raw, wrong, own::kMaxPayload - own::kSha256Size);
    EXPECT_TRUE(tamperedBig.Is(ResultCode::BadRequest)) << tamperedBig.message;
    EXPECT_EQ(Server("Open/New/big.bin"), big);
    // The connection goes on, and no temporary file stays behind.
    EXPECT_TRUE(peer->Request(own::FrameType::Ping).Is(ResultCode::Ok));
    for (const auto& entry : fs::directory_iterator(dir_ / "Rootfolder/Alpha/Open")) {
        EXPECT_EQ(entry.path().filename().string().find("~upload"), std::string::npos);
    }
}

TEST_F(OwnProtocolServerEndToEnd, RightsAndNamesRefuseAndTheConnectionGoesOn) {
    StartWith();
    auto peer = LoggedIn();
    EXPECT_TRUE(peer->Download("Hidden", "h.txt").answer.Is(ResultCode::NotAllowed));
    EXPECT_TRUE(peer->Download("Link\\Alpha", "r.txt").answer.Is(ResultCode::Conflict));
    EXPECT_TRUE(
        peer->Download("RootFolder", "..\\..\\outside.txt").answer.Is(ResultCode::Conflict));
    EXPECT_TRUE(peer->Upload("ReadOnly", "f.txt", 1, "changed").Is(ResultCode::NotAllowed));
    EXPECT_TRUE(peer->Upload("Hidden", "new.txt", 1, "new").Is(ResultCode::NotAllowed));
    EXPECT_TRUE(peer->Upload("Open", "~RootRights.xml", 1, "x").Is(ResultCode::Conflict));
    EXPECT_TRUE(peer->Request(own::FrameType::Delete, FolderFile("ReadOnly", "f.txt"))
                    .Is(ResultCode::NotAllowed));
    EXPECT_EQ(Server("ReadOnly/f.txt"), "kept");
    EXPECT_FALSE(fs::exists(dir_ / "Rootfolder/Alpha/Hidden/new.txt"));

    EXPECT_TRUE(
        peer->Request(own::FrameType::Delete, FolderFile("Open", "f.txt")).Is(ResultCode::Ok));
    EXPECT_FALSE(fs::exists(dir_ / "Rootfolder/Alpha/Open/f.txt"));
    EXPECT_TRUE(peer->Request(own::FrameType::Logout).Is(ResultCode::Ok));
    EXPECT_TRUE(peer->EndsConnection());
}

TEST_F(OwnProtocolServerEndToEnd, TheOldWireIsServedOnTheSamePort) {
    StartWith();
    auto own = LoggedIn();
    EXPECT_TRUE(test::AnswersPing(port_));
    auto old = Session();
    EXPECT_TRUE(old->ConnectAndLogin("Alpha", "ann", "ann-pw", "ws"));
    EXPECT_TRUE(own->Request(own::FrameType::Ping).Is(ResultCode::Ok));
}

TEST_F(OwnProtocolServerEndToEnd, WithoutOlderClientsTheOldWireIsClosedWithALogLine) {
    StartWith("<AcceptOlderClients>FALSE</AcceptOlderClients>");
    EXPECT_FALSE(test::AnswersPing(port_));
    EXPECT_TRUE(FileEventuallyHas(MonthFile("Server Logbook"),
                                  "(AcceptOlderClients is FALSE) from IP 127.0.0.1"));
    auto peer = LoggedIn();
    EXPECT_TRUE(peer->Download("RootFolder", "r.txt").complete);
}

TEST_F(OwnProtocolServerEndToEnd, TheRemoteToolLogsInAndFetchesTheLogs) {
    StartWith("<ActivateRemote>TRUE</ActivateRemote><PasswordRemote>" + HashPassword("admin-pw") +
              "</PasswordRemote>");
    OwnPeer remote;
    ASSERT_TRUE(remote.Connect("127.0.0.1", port_));
    ASSERT_EQ(remote.Hello(), 1);
    auto login = [&](const std::string& password, const std::string& key) {
        own::PayloadWriter w;
        w.Str(password).Str(key);
        return remote.Request(own::FrameType::LoginRemote, w.Data());
    };
    EXPECT_TRUE(login("wrong", kGlobalKey).Is(ResultCode::LoginRefused));
    EXPECT_TRUE(login("admin-pw", "another-key").Is(ResultCode::LoginRefused));
    EXPECT_TRUE(remote.Fetch(own::FrameType::DownloadLogs).answer.Is(ResultCode::NotAllowed));
    ASSERT_TRUE(login("admin-pw", kGlobalKey).Is(ResultCode::Ok));
    // A user's requests stay out of reach of the remote tool's log-in.
    EXPECT_TRUE(remote.Download("RootFolder", "r.txt").answer.Is(ResultCode::NotAllowed));

    const auto logs = remote.Fetch(own::FrameType::DownloadLogs);
    ASSERT_TRUE(logs.complete);
    EXPECT_EQ(logs.bytes.substr(0, 2), "PK");

    own::PayloadWriter tooLarge;
    tooLarge.Str("rights.xml").U64(9u << 20).U8(0);
    const std::uint32_t id = remote.NextId();
    ASSERT_TRUE(remote.Send(own::FrameType::UploadConfig, 0, id, tooLarge.Data()));
    ASSERT_TRUE(remote.Send(own::FrameType::Data, own::flags::kAbort, id, {}));
    EXPECT_TRUE(remote.Await(id).Is(ResultCode::TooLarge));

    own::PayloadWriter change;
    change.Str("wrong").Str("new-pw");
    EXPECT_TRUE(remote.Request(own::FrameType::ChangeRemotePassword, change.Data())
                    .Is(ResultCode::NotAllowed));
}

// Forwards one connection to the server and flips one byte of what the client sends, once
// `flipAfter` bytes have passed.
class FlippingProxy {
  public:
    FlippingProxy(int serverPort, std::size_t flipAfter) : flipAfter_(flipAfter) {
        listener_.Listen(0, 1);
        port_ = listener_.LocalPort();
        thread_ = std::thread([this, serverPort] { Run(serverPort); });
    }
    ~FlippingProxy() {
        stop_ = true;
        thread_.join();
    }
    int Port() const { return port_; }

  private:
    void Run(int serverPort) {
        platform::TcpSocket client, server;
        platform::PeerAddress peer;
        if (!listener_.Accept(client, peer, 10'000) || !server.Create() ||
            !server.Connect("127.0.0.1", serverPort)) {
            return;
        }
        std::vector<std::uint8_t> buffer(64 * 1024);
        std::size_t forwarded = 0;
        bool flipped = false;
        while (!stop_) {
            const long up = client.ReceiveWithin(buffer.data(), buffer.size(), 5);
            if (up > 0) {
                if (!flipped && forwarded + static_cast<std::size_t>(up) > flipAfter_) {
                    buffer[flipAfter_ - forwarded] ^= 0x01;
                    flipped = true;
                }
                forwarded += static_cast<std::size_t>(up);
                server.SendAll(buffer.data(), static_cast<std::size_t>(up));
            }
            const long down = server.ReceiveWithin(buffer.data(), buffer.size(), 5);
            if (down > 0) {
                client.SendAll(buffer.data(), static_cast<std::size_t>(down));
            }
            if ((up <= 0 && client.PeerClosed()) || (down <= 0 && server.PeerClosed())) {
                break;
            }
        }
    }

    platform::TcpSocket listener_;
    int port_ = 0;
    std::size_t flipAfter_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(OwnProtocolServerEndToEnd, AByteAlteredInFlightEndsTheConnectionAndNothingChanges) {
    StartWith();
    // Far past the handshake and the log-in: inside the upload's content.
    FlippingProxy proxy(port_, 200 * 1024);
    auto peer = LoggedIn("127.0.0.1", proxy.Port());
    const auto answer = peer->Upload("Open", "f.txt", 1, Incompressible(512 * 1024));
    EXPECT_FALSE(answer.Is(ResultCode::Ok));
    EXPECT_TRUE(peer->EndsConnection());
    EXPECT_EQ(Server("Open/f.txt"), "open file");
    auto again = LoggedIn();
    EXPECT_TRUE(again->Download("Open", "f.txt").complete);
}

}  // namespace
}  // namespace quillbox
