// Lays the distribution out with `cmake --install --component distribution` and installs a
// server and a client from it with the installed QuillboxSetup, as an administrator would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#ifdef QB_WITH_SERVER_SESSION
#include <signal.h>

#include <chrono>
#include <thread>

#include "e2e/ServerProcess.h"
#include "protocol/ClientSession.h"
#include "support/Loopback.h"
#include "support/QuietReporter.h"
#endif

#include "FakeDistribution.h"
#include "ProgramRunner.h"
#include "common/crypto/Credentials.h"
#include "setup/ClientInstallation.h"
#include "setup/ServerInstallation.h"
#include "support/StoredForms.h"
#include "support/TempDir.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::setup {
namespace {

namespace fs = std::filesystem;
using test::RunProgram;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class DistributionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto r = RunProgram(
            QB_CMAKE_COMMAND,
            {"--install", QB_BUILD_DIR, "--component", "distribution", "--prefix", dist}, "");
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        // Programs that are not part of this build yet get stand-ins.
        for (const char* program : test::kDistributedPrograms) {
            const std::string p = dist + "/bin/" + program;
            if (!fs::exists(p)) {
                test::WriteFile(p, test::StandInText(program));
            }
        }
    }

    static std::string Text(const std::string& file, const char* root, int depth, const char* key,
                            const char* a, const char* b = "") {
        XmlConfigDocument doc;
        EXPECT_TRUE(doc.Load(file)) << file;
        return doc.GetText(XmlPath{root, a, b}.Leading(depth), key);
    }

    // Keyloom's lines for a password.
    std::vector<std::string> Keyloom(const std::string& program, const std::string& password) {
        const auto r = RunProgram(program, {"--stdin"}, password + "\n");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return Lines(r.out);
    }

    test::TempDir tmp;
    std::string dist = tmp / "dist";
};

TEST_F(DistributionTest, InstallLaysOutWhatSetupExpects) {
    EXPECT_TRUE(fs::is_regular_file(dist + "/QuillboxSetup"));
    EXPECT_EQ(test::ModeOf(dist + "/QuillboxSetup") & 0100, 0100u);
    EXPECT_TRUE(fs::is_regular_file(dist + "/bin/Keyloom"));
    EXPECT_EQ(test::ModeOf(dist + "/bin/Keyloom") & 0100, 0100u);
    for (const char* name :
         {"QuillboxServer_default.xml", "~RootRights_default.xml", "QuillboxClient_default.xml"}) {
        EXPECT_EQ(test::ReadFile(dist + "/config/" + name),
                  test::ReadFile(std::string(QB_PACKAGING_CONFIG_DIR) + "/" + name))
            << name;
    }
}

TEST_F(DistributionTest, ServerAndClientInstalledFromTheDistributionMatchKeyloom) {
    const std::string password16 = "Tr0ub4dor&3-xyz!";
    const std::string password15 = "Tr0ub4dor&3-xyz";
    ASSERT_EQ(password16.size(), 16u);

    // Started from some other folder: setup finds bin and config beside itself.
    auto r = RunProgram(
        dist + "/QuillboxSetup",
        {"--server", "--install-folder", "srv", "--generate-key", "--port", "50444", "--project",
         "Handbook", "--user", "alice", "--group", "Writers", "--accept-older-clients"},
        password16 + "\n", tmp.path());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string globalKey = Lines(r.out).at(0);
    EXPECT_NE(r.out.find("Installation succesfully completed!\n"), std::string::npos);

    const std::string serverCfg = tmp / "srv/Config/QuillboxServer.xml";
    const char* sroot = "QuillboxServer_Config";
    EXPECT_EQ(Text(serverCfg, sroot, 2, "GlobalKey", "General"), globalKey);
    const std::string hash = Text(serverCfg, sroot, 3, "Password", "Project1", "User1");
    // Neither a real name nor an e-mail address was given.
    EXPECT_EQ(Text(serverCfg, sroot, 3, "Realname", "Project1", "User1"), "empty");
    EXPECT_EQ(Text(serverCfg, sroot, 3, "Useremail", "Project1", "User1"), "empty");
    for (const char* program : {"QuillboxServer", "QuillboxServerRemote", "Keyloom"}) {
        EXPECT_EQ(test::ReadFile(tmp / "srv/" + program), test::ReadFile(dist + "/bin/" + program))
            << program;
    }
#ifdef QB_WITH_FRONT_END_MODULES
    // The front ends travel beside their programs, under the names the programs look for.
    const std::string serverModule(kServerModules[0]);
    ASSERT_TRUE(fs::is_regular_file(dist + "/bin/" + serverModule));
    EXPECT_EQ(test::ReadFile(tmp / "srv/" + serverModule),
              test::ReadFile(dist + "/bin/" + serverModule));
#endif

    // The client gets the key the administrator hands out.
    for (const auto& [folder, password, hexLength] :
         {std::tuple{"cli16", password16, 64u}, std::tuple{"cli15", password15, 32u}}) {
        SCOPED_TRACE(folder);
        r = RunProgram(
            dist + "/QuillboxSetup",
            {"--client", "--install-folder", folder, "--client-name", "desk", "--server-address",
             "127.0.0.1", "--port", "50444", "--project", "Handbook", "--user", "alice"},
            globalKey + "\n" + password + "\n", tmp.path());
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        const std::string clientCfg = tmp / (std::string(folder) + "/Config/QuillboxClient.xml");
        const char* croot = "QuillboxClient_Config";
        EXPECT_EQ(Text(clientCfg, croot, 2, "GlobalKey", "General"), globalKey);
        const std::string encrypted = Text(clientCfg, croot, 2, "Userpassword", "Project1");
        EXPECT_EQ(encrypted.size(), hexLength);

        // Keyloom of the distribution gives exactly the texts setup wrote.
#ifdef QB_WITH_FRONT_END_MODULES
        const std::string clientModule(kClientModules[0]);
        ASSERT_TRUE(fs::is_regular_file(dist + "/bin/" + clientModule));
        EXPECT_EQ(test::ReadFile(tmp / (std::string(folder) + "/" + clientModule)),
                  test::ReadFile(dist + "/bin/" + clientModule));
#endif
        const auto forms = Keyloom(dist + "/bin/Keyloom", password);
        ASSERT_EQ(forms.size(), 3u);
        EXPECT_EQ(forms[1], encrypted);
        if (password == password16) {
            // The salted form is salted afresh by each program: both texts match the password.
            EXPECT_TRUE(quillbox::test::IsNewFormOf(hash, password)) << hash;
            EXPECT_TRUE(quillbox::test::IsNewFormOf(forms[2], password)) << forms[2];
            // And so does the copy installed with the server.
            const auto installed = Keyloom(tmp / "srv/Keyloom", password);
            ASSERT_EQ(installed.size(), 3u);
            EXPECT_EQ(installed[0], forms[0]);
            EXPECT_EQ(installed[1], forms[1]);
            EXPECT_TRUE(quillbox::test::IsNewFormOf(installed[2], password));
        }
    }
}

#ifdef QB_WITH_SERVER_SESSION

// A server and a client installed by the installed setup, for one port, key and password.
void InstallServerAndClient(const test::TempDir& tmp, const std::string& dist, int port) {
    auto r = RunProgram(dist + "/QuillboxSetup",
                        {"--server", "--install-folder", "srv", "--generate-key", "--port",
                         std::to_string(port), "--project", "Handbook", "--user", "alice",
                         "--group", "Writers", "--accept-older-clients"},
                        "pa55-word\n", tmp.path());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string globalKey = Lines(r.out).at(0);
    r = RunProgram(dist + "/QuillboxSetup",
                   {"--client", "--install-folder", "cli", "--client-name", "desk",
                    "--server-address", "127.0.0.1", "--port", std::to_string(port), "--project",
                    "Handbook", "--user", "alice", "--client-key-stdin"},
                   globalKey + "\npa55-word\nZq8RtW3mVn6Kp1Ls\n", tmp.path());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
}

bool IsStandIn(const std::string& dist, const char* program) {
    return test::ReadFile(dist + "/bin/" + program) == test::StandInText(program);
}

// The installed server runs on the installed configuration, and the connection data and the
// password of the installed client configuration log in to it.
TEST_F(DistributionTest, InstalledServerAcceptsTheInstalledClientsLogin) {
    if (IsStandIn(dist, "QuillboxServer")) {
        GTEST_SKIP() << "QuillboxServer is not part of this build";
    }
    const int port = test::FreePort();
    ASSERT_NE(port, 0);
    ASSERT_NO_FATAL_FAILURE(InstallServerAndClient(tmp, dist, port));

    // No --workdir: the server works in its own folder, where setup put its configuration.
    test::ServerProcess server;
    ASSERT_TRUE(server.Start(tmp / "srv/QuillboxServer", {"--headless"}, tmp / "server.txt"));

    XmlConfigDocument client;
    ASSERT_TRUE(client.Load(tmp / "cli/Config/QuillboxClient.xml"));
    const char* root = "QuillboxClient_Config";
    protocol::ClientSessionSettings settings;
    settings.serverAddress = client.GetText({root, "General"}, "ServerAddress");
    settings.serverPort = client.GetInt({root, "General"}, "ServerListenPort", 0);
    settings.globalKey = client.GetText({root, "General"}, "GlobalKey");
    settings.localRoot = tmp / "cli/Rootfolder";
    settings.tempFolder = tmp / "clienttemp";
    settings.commandTimeoutMs = 2000;
    const std::string password =
        DecryptClientPassword(client.GetText({root, "Project1"}, "Userpassword"),
                              client.GetText({root, "General"}, "ClientPasswordKey"));
    EXPECT_EQ(password, "pa55-word");
    auto session = [&settings] {
        return std::make_unique<protocol::ClientSession>(settings,
                                                         std::make_unique<test::QuietReporter>());
    };

    // The listener opens before the connection threads exist: wait for an answered ping.
    bool serving = false;
    for (int i = 0; i < 400 && !serving && server.Alive(); ++i) {
        serving = session()->Ping();
        if (!serving) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    ASSERT_TRUE(serving) << test::ReadFile(tmp / "server.txt");

    auto s = session();
    EXPECT_TRUE(s->ConnectAndLogin(client.GetText({root, "Project1"}, "Projectname"),
                                   client.GetText({root, "Project1"}, "Username"), password,
                                   client.GetText({root, "General"}, "ClientName")))
        << test::ReadFile(tmp / "server.txt");
    EXPECT_TRUE(s->Logout());
    EXPECT_FALSE(session()->ConnectAndLogin("Handbook", "alice", "wrong", "desk"));

    ASSERT_TRUE(server.Signal(SIGTERM));
    EXPECT_EQ(server.Wait(), 0);
    EXPECT_TRUE(fs::is_directory(tmp / "srv/logs"));
}

// The installed client program runs a whole cycle against the installed server on the shipped
// defaults: the root rights let the first group see and write.
TEST_F(DistributionTest, InstalledClientSynchronisesWithTheInstalledServer) {
    if (IsStandIn(dist, "QuillboxServer") || IsStandIn(dist, "QuillboxClient")) {
        GTEST_SKIP() << "QuillboxServer or QuillboxClient is not part of this build";
    }
    const int port = test::FreePort();
    ASSERT_NE(port, 0);
    ASSERT_NO_FATAL_FAILURE(InstallServerAndClient(tmp, dist, port));
    test::WriteFile(tmp / "srv/Rootfolder/from-server.txt", "on the server\n");
    test::WriteFile(tmp / "cli/Rootfolder/from-client.txt", "on the client\n");

    test::ServerProcess server;
    ASSERT_TRUE(server.Start(tmp / "srv/QuillboxServer", {"--headless"}, tmp / "server.txt"));
    // The user's scan result exists once the project thread has scanned at start.
    const std::string scanResult = tmp / "srv/Config/Scanresult_Handbook_alice.xml";
    for (int i = 0; i < 400 && !fs::exists(scanResult) && server.Alive(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(fs::exists(scanResult)) << test::ReadFile(tmp / "server.txt");

    const auto r = RunProgram(tmp / "cli/QuillboxClient", {"--headless", "--once"}, "");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err << test::ReadFile(tmp / "server.txt");
    EXPECT_EQ(test::ReadFile(tmp / "cli/Rootfolder/from-server.txt"), "on the server\n");
    EXPECT_EQ(test::ReadFile(tmp / "srv/Rootfolder/from-client.txt"), "on the client\n");
#ifdef QB_WITH_FRONT_END_MODULES
    // Its GUI mode loads the front end copied beside it, which ends for want of a display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        ::unsetenv(name);
    }
    const auto gui = RunProgram(tmp / "cli/QuillboxClient", {}, "");
    EXPECT_EQ(gui.exitCode, 2);
    EXPECT_NE(gui.err.find("no display to show the GUI on"), std::string::npos) << gui.err;
#endif

    ASSERT_TRUE(server.Signal(SIGTERM));
    EXPECT_EQ(server.Wait(), 0);
}

#endif

}  // namespace
}  // namespace quillbox::setup
