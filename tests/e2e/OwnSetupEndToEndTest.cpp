// Setup both ways with the real programs: a server and a client installed by QuillboxSetup from a
// distribution that holds the built programs, the client given the identity the server's setup
// printed, and the installed programs synchronising over the own protocol (or the old wire when
// both were set up for it). A client given another identity refuses the server.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ServerProcess.h"
#include "setup/FakeDistribution.h"
#include "support/Eventually.h"
#include "support/Loopback.h"
#include "support/OwnPeer.h"
#include "support/TempDir.h"
#include "xmlconfig/XmlConfigDocument.h"

#if !defined(QB_CLIENT_BINARY) || !defined(QB_SETUP_BINARY) || !defined(QB_SERVER_BINARY)
#error "the client, setup and server programs must be named"
#endif

namespace quillbox {
namespace {

namespace fs = std::filesystem;

constexpr const char* kGlobalKey = "setup-both-ways-global-key";
constexpr const char* kPassword = "ann-Secret-4417";
constexpr const char* kIdentityHint =
    "and this server identity (QuillboxSetup --client --server-identity): ";
constexpr const char* kOtherFingerprint =
    "00:11:22:33:44:55:66:77:88:99:aa:bb:cc:dd:ee:ff:00:11:22:33:44:55:66:77:88:99:aa:bb:cc:dd:ee:"
    "ff";

class OwnSetupEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        test::LayOutDistribution(dist_);
        // The real programs in place of the stand-ins, so that what setup installs runs.
        for (const auto& [name, built] : {std::pair{"QuillboxServer", QB_SERVER_BINARY},
                                          std::pair{"QuillboxClient", QB_CLIENT_BINARY}}) {
            fs::copy_file(built, fs::path(dist_) / "bin" / name,
                          fs::copy_options::overwrite_existing);
        }
    }
    void TearDown() override {
        if (server_.Alive()) {
            server_.Signal(SIGTERM);
            EXPECT_EQ(server_.Wait(), 0) << place_.Read("server.txt");
        }
    }

    // Runs setup with the global key and the password on stdin; its output, or "" when it
    // failed.
    std::string RunSetup(const std::string& name, const std::vector<std::string>& args) {
        test::ServerProcess setup;
        std::vector<std::string> all = args;
        all.insert(all.end(), {"--port", std::to_string(port_), "--project", "Alpha", "--user",
                               "ann", "--workdir", dist_});
        if (!setup.Start(QB_SETUP_BINARY, all, place_ / (name + ".txt"), true)) {
            return {};
        }
        setup.Input(std::string(kGlobalKey) + "\n" + kPassword + "\n");
        setup.CloseInput();
        const int rc = setup.Wait();
        EXPECT_EQ(rc, 0) << place_.Read(name + ".txt");
        return rc == 0 ? place_.Read(name + ".txt") : std::string();
    }
    // The fingerprint the server's setup printed.
    std::string SetUpServer(bool acceptOlderClients) {
        std::vector<std::string> args{"--server", "--install-folder", place_ / "srv", "--group",
                                      "staff"};
        if (acceptOlderClients) {
            args.push_back("--accept-older-clients");
        }
        const std::string out = RunSetup("srv-setup", args);
        const std::size_t at = out.find(kIdentityHint);
        if (at == std::string::npos) {
            ADD_FAILURE() << out;
            return {};
        }
        const std::size_t start = at + std::string(kIdentityHint).size();
        return out.substr(start, out.find('\n', start) - start);
    }
    bool SetUpClient(const std::string& identity) {
        return !RunSetup("cli-setup", {"--client", "--install-folder", place_ / "cli",
                                       "--client-name", "ws", "--server-address", "localhost",
                                       "--root", place_ / "cliroot", "--server-identity", identity})
                    .empty();
    }
    void StartInstalledServer() {
        ASSERT_TRUE(server_.Start(place_ / "srv/QuillboxServer",
                                  {"--headless", "--workdir", place_ / "srv"},
                                  place_ / "server.txt"));
        // A new server answers no old-wire ping: serving shows on the own protocol.
        ASSERT_TRUE(test::Eventually(
            [&] {
                test::OwnPeer peer;
                return peer.Connect("127.0.0.1", port_) && peer.Hello() == 1;
            },
            10000))
            << place_.Read("server.txt");
        ASSERT_TRUE(test::Eventually(
            [&] { return fs::exists(place_ / "srv/Config/Scanresult_Alpha_ann.xml"); }, 10000));
    }
    int RunInstalledClient() {
        test::ServerProcess client;
        if (!client.Start(place_ / "cli/QuillboxClient",
                          {"--headless", "--once", "--workdir", place_ / "cli"},
                          place_ / "client.txt")) {
            return -1;
        }
        return client.Wait();
    }
    std::string ClientSetting(const char* name) const {
        XmlConfigDocument doc;
        return doc.Load(place_ / "cli/Config/QuillboxClient.xml")
                   ? doc.GetText({"QuillboxClient_Config", "General"}, name)
                   : std::string("(no configuration)");
    }
    // Sets a General setting of the installed client's configuration.
    void SetClientSetting(const char* name, const char* value) {
        XmlConfigDocument doc;
        ASSERT_TRUE(doc.Load(place_ / "cli/Config/QuillboxClient.xml"));
        ASSERT_TRUE(doc.SetOrAddText({"QuillboxClient_Config", "General"}, name, value));
        ASSERT_TRUE(doc.Save());
    }

    // A file on each side; after a good cycle each has the other's.
    void PlaceFiles() {
        place_.Write("srv/Rootfolder/from-server.txt", "server side");
        place_.Write("cliroot/from-client.txt", "client side");
    }
    bool FilesTravelledBothWays() {
        return place_.Read("cliroot/from-server.txt") == "server side" &&
               test::Eventually(
                   [&] { return place_.Read("srv/Rootfolder/from-client.txt") == "client side"; },
                   10000);
    }

    test::TempDir place_;
    std::string dist_ = place_ / "dist";
    int port_ = test::FreePort();
    test::ServerProcess server_;
};

TEST_F(OwnSetupEndToEnd, AClientSetUpWithTheServersIdentitySynchronisesWithIt) {
    const std::string fingerprint = SetUpServer(false);
    ASSERT_FALSE(fingerprint.empty());
    ASSERT_TRUE(SetUpClient(fingerprint));
    PlaceFiles();
    StartInstalledServer();
    ASSERT_EQ(RunInstalledClient(), 0) << place_.Read("client.txt");
    EXPECT_TRUE(FilesTravelledBothWays()) << place_.Read("client.txt");
    EXPECT_EQ(ClientSetting("ServerIdentity"), fingerprint);
    // Given the identity, the client had nothing to trust on first use.
    EXPECT_EQ(place_.Read("client.txt").find("trusted on first use"), std::string::npos);

    // A new server serves only the own protocol: the same client on the old wire is turned away.
    SetClientSetting("OlderServer", "TRUE");
    EXPECT_NE(RunInstalledClient(), 0);
    EXPECT_TRUE(test::Eventually(
        [&] {
            return place_.Read("server.txt").find("Connection of the old protocol closed") !=
                   std::string::npos;
        },
        10000))
        << place_.Read("server.txt");
}

TEST_F(OwnSetupEndToEnd, AClientSetUpWithAnotherIdentityRefusesTheServerAndSendsNothing) {
    const std::string fingerprint = SetUpServer(false);
    ASSERT_FALSE(fingerprint.empty());
    ASSERT_TRUE(SetUpClient(kOtherFingerprint));
    PlaceFiles();
    StartInstalledServer();
    EXPECT_NE(RunInstalledClient(), 0);
    const std::string log = place_.Read("client.txt");
    EXPECT_NE(log.find("presents the identity " + fingerprint + ", but this client has pinned " +
                       kOtherFingerprint),
              std::string::npos)
        << log;
    EXPECT_FALSE(fs::exists(place_ / "cliroot/from-server.txt"));
    EXPECT_FALSE(fs::exists(place_ / "srv/Rootfolder/from-client.txt"));
    EXPECT_EQ(ClientSetting("ServerIdentity"), kOtherFingerprint);
}

TEST_F(OwnSetupEndToEnd, ASetupForOlderClientsServesAClientOnTheOldWire) {
    const std::string fingerprint = SetUpServer(true);
    ASSERT_FALSE(fingerprint.empty());
    ASSERT_TRUE(SetUpClient(fingerprint));
    SetClientSetting("OlderServer", "TRUE");
    PlaceFiles();
    StartInstalledServer();
    ASSERT_EQ(RunInstalledClient(), 0) << place_.Read("client.txt");
    EXPECT_TRUE(FilesTravelledBothWays()) << place_.Read("client.txt");
    EXPECT_EQ(ClientSetting("ServerIdentity"), fingerprint);
}

}  // namespace
}  // namespace quillbox
