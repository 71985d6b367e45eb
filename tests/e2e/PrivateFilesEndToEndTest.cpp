// Secrets and copies of project data as another local user would find them, with the real
// programs: the log archive the remote tool downloads, the server's Temp after a crash, what
// setup installs, and the command lines and core-file limits of all five programs while they
// run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "RealServerTest.h"
#include "common/crypto/Credentials.h"
#include "platform/FileSystem.h"
#include "protocol/ClientExchange.h"
#include "setup/FakeDistribution.h"

#if !defined(QB_CLIENT_BINARY) || !defined(QB_REMOTE_BINARY) || !defined(QB_SETUP_BINARY) || \
    !defined(QB_KEYLOOM_BINARY)
#error "the programs under test must be named"
#endif

namespace quillbox {
namespace {

namespace fs = std::filesystem;
using test::ModeOf;

// What `ps` shows of a process: its arguments, blank-separated.
std::string CommandLineOf(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

// The process may write no core file: its limit is 0 (soft and hard).
bool WritesNoCoreFile(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Max core file size", 0) == 0) {
            std::istringstream fields(line.substr(18));
            std::string soft, hard;
            fields >> soft >> hard;
            return soft == "0" && hard == "0";
        }
    }
    return false;
}

// A running program (checked as soon as it has set its limits) shows none of the secrets.
void ExpectNoSecretVisible(test::ServerProcess& process, const std::vector<std::string>& secrets,
                           const char* program) {
    SCOPED_TRACE(program);
    ASSERT_TRUE(process.Alive());
    EXPECT_TRUE(test::Eventually([&] { return WritesNoCoreFile(process.Pid()); }));
    const std::string shown = CommandLineOf(process.Pid());
    EXPECT_NE(shown.find(program), std::string::npos) << shown;
    for (const std::string& secret : secrets) {
        EXPECT_EQ(shown.find(secret), std::string::npos) << shown;
    }
}

// The permissions zipinfo shows for every entry of an archive.
std::vector<std::string> EntryPermissions(const std::string& archive) {
    std::vector<std::string> permissions;
    FILE* pipe = ::popen(("zipinfo '" + archive + "' 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return permissions;
    }
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        if (line[0] == '-') {  // "-rw-------  3.0 unx ..." for a file entry
            permissions.push_back(std::string(line, 10));
        }
    }
    ::pclose(pipe);
    return permissions;
}

constexpr const char* kRemotePassword = "remote-secret-pw";
constexpr const char* kUserPassword = "user-secret-pw";

class PrivateFilesEndToEnd : public test::RealServerTest {
  protected:
    void Start() {
        fs::create_directories(dir_ / "Rootfolder/P");
        dir_.Write("Rootfolder/P/small.txt", "project data");
        std::mt19937 random(5);
        std::string big(300000, '\0');
        for (char& c : big) {
            c = static_cast<char>(random());
        }
        dir_.Write("Rootfolder/P/big.bin", big);
        StartServer(Config("<ActivateRemote>true</ActivateRemote><PasswordRemote>" +
                               HashPassword(kRemotePassword) + "</PasswordRemote>",
                           Project(1, "P", "u", kUserPassword)));
        ASSERT_TRUE(Eventually([&] { return fs::exists(dir_ / "Config/Scanresult_P_u.xml"); }));
    }
};

TEST_F(PrivateFilesEndToEnd, TheLogArchiveTheRemoteToolDownloadsIsForItsOwnerOnly) {
    Start();
    ExpectNoSecretVisible(server_, {kGlobalKey}, "QuillboxServer");
    test::TempDir admin;
    test::ServerProcess remote;
    ASSERT_TRUE(remote.Start(QB_REMOTE_BINARY,
                             {"--workdir", admin.path(), "download", admin / "logs.zip",
                              "--address", "127.0.0.1", "--port", std::to_string(port_)},
                             admin / "remote.txt", true));
    // It waits for its secrets on stdin.
    ExpectNoSecretVisible(remote, {kGlobalKey, kRemotePassword}, "QuillboxServerRemote");
    ASSERT_TRUE(remote.Input(std::string(kGlobalKey) + "\n" + kRemotePassword + "\n"));
    remote.CloseInput();
    ASSERT_EQ(remote.Wait(), 0) << admin.Read("remote.txt");

    // The archive holds the global key and every password hash.
    EXPECT_NE(admin.Read("logs.zip").size(), 0u);
    EXPECT_EQ(ModeOf(admin / "logs.zip"), 0600u);
    const std::vector<std::string> entries = EntryPermissions(admin / "logs.zip");
    EXPECT_GE(entries.size(), 2u);  // the configuration and the scan result at least
    for (const std::string& permissions : entries) {
        EXPECT_EQ(permissions, "-rw-------");
    }
    // The server's copy goes once it has been sent, and its Temp is closed to others.
    EXPECT_TRUE(Eventually([&] { return !fs::exists(dir_ / "Temp/serverlogs.zip"); }));
    EXPECT_EQ(ModeOf(dir_ / "Temp"), 0700u);
}

TEST_F(PrivateFilesEndToEnd, ArchivesACrashLeftInTempArePrivateAndGoAtTheNextStart) {
    // What an older version left: an open Temp with a readable archive.
    dir_.Write("Temp/P_u_9.zip", "copy of a project file");
    fs::permissions(dir_ / "Temp", fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    Start();
    EXPECT_FALSE(fs::exists(dir_ / "Temp/P_u_9.zip"));
    EXPECT_EQ(ModeOf(dir_ / "Temp"), 0700u);

    // A download prepared and only begun, and an upload of which a few blocks came.
    auto download = Exchange();
    ASSERT_TRUE(download->ConnectAndLogin("P", "u", kUserPassword, "ws"));
    ASSERT_TRUE(download->PrepareReceiveFile("RootFolder", "big.bin"));
    ASSERT_TRUE(Eventually(
        [&] { return download->FileReadyForTX() == protocol::ClientExchange::Readiness::Ready; }));
    std::size_t count = 0;
    ASSERT_TRUE(download->FileTX(count));
    auto upload = Exchange();
    ASSERT_TRUE(upload->ConnectAndLogin("P", "u", kUserPassword, "ws2"));
    ASSERT_TRUE(
        upload->PrepareTransmitFile("RootFolder", "new.bin", 133000000000000000ull, 300000));
    const std::vector<std::uint8_t> block(protocol::kDataBlockSize, 0x5A);
    for (int n = 0; n < 3; ++n) {
        ASSERT_EQ(upload->TXFileClient2Server(block), protocol::ClientExchange::BlockOutcome::Done);
    }

    ASSERT_TRUE(server_.Signal(SIGKILL));
    server_.Wait();
    // No copy of project data lies in Temp: a download's archive is made in memory, and an
    // upload arrives beside its target in the project.
    EXPECT_TRUE(fs::is_empty(dir_ / "Temp"));
    EXPECT_EQ(ModeOf(dir_ / "Temp"), 0700u);

    ASSERT_TRUE(server_.Start(QB_SERVER_BINARY, {"--headless", "--workdir", dir_.path()},
                              dir_ / "stderr2.txt"));
    ASSERT_TRUE(WaitUntilServing());
    EXPECT_TRUE(fs::is_empty(dir_ / "Temp"));
}

// Setup, Keyloom and the client take their keys and passwords from stdin or their files and
// never show them; what setup writes is for the owner only.
TEST_F(PrivateFilesEndToEnd, SetupKeyloomAndTheClientShowNoKeyAndSetupWritesPrivateFiles) {
    Start();
    test::TempDir place;
    const std::string dist = test::LayOutDistribution(place / "dist");
    const std::string clientKey = "Zq8RtW3mVn6Kp1Ls";

    test::ServerProcess keyloom;
    ASSERT_TRUE(keyloom.Start(QB_KEYLOOM_BINARY, {"--stdin", "--client-key-stdin"},
                              place / "keyloom.txt", true));
    ExpectNoSecretVisible(keyloom, {clientKey, kUserPassword}, "Keyloom");
    keyloom.Input(std::string(kUserPassword) + "\n" + clientKey + "\n");
    keyloom.CloseInput();
    EXPECT_EQ(keyloom.Wait(), 0);
    EXPECT_NE(place.Read("keyloom.txt").find(EncryptClientPassword(kUserPassword, clientKey)),
              std::string::npos);

    const std::vector<std::pair<std::string, std::vector<std::string>>> installs = {
        {"srv",
         {"--server", "--install-folder", place / "srv", "--port", "50321", "--project", "P",
          "--user", "u", "--group", "staff", "--workdir", dist}},
        {"cli",
         {"--client", "--install-folder", place / "cli", "--client-name", "ws", "--server-address",
          "127.0.0.1", "--port", std::to_string(port_), "--project", "P", "--user", "u", "--root",
          place / "cliroot", "--client-key-stdin", "--workdir", dist}},
    };
    for (const auto& [name, args] : installs) {
        SCOPED_TRACE(name);
        test::ServerProcess setup;
        ASSERT_TRUE(setup.Start(QB_SETUP_BINARY, args, place / (name + ".txt"), true));
        ExpectNoSecretVisible(setup, {kGlobalKey, kUserPassword, clientKey}, "QuillboxSetup");
        setup.Input(std::string(kGlobalKey) + "\n" + kUserPassword + "\n" + clientKey + "\n");
        setup.CloseInput();
        ASSERT_EQ(setup.Wait(), 0) << place.Read(name + ".txt");
        EXPECT_EQ(ModeOf(place / (name + "/Config")), 0700u);
        for (const auto& entry : fs::directory_iterator(place / (name + "/Config"))) {
            EXPECT_EQ(ModeOf(entry.path().string()), 0600u) << entry.path();
        }
    }

    // The client setup installed, running against the server: nothing secret in its command
    // line, and once it has synchronised its folders and copies are private.
    fs::copy_file(QB_CLIENT_BINARY, place / "cli/QuillboxClient",
                  fs::copy_options::overwrite_existing);
    test::ServerProcess client;
    ASSERT_TRUE(client.Start(place / "cli/QuillboxClient", {"--headless"}, place / "client.txt"));
    ExpectNoSecretVisible(client, {kGlobalKey, kUserPassword, clientKey}, "QuillboxClient");
    EXPECT_TRUE(Eventually([&] { return fs::exists(place / "cliroot/big.bin"); }, 30000))
        << place.Read("client.txt");
    EXPECT_EQ(ModeOf(place / "cli/Temp"), 0700u);
    EXPECT_EQ(ModeOf(place / "cli/Config"), 0700u);
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0);
    // Nothing of the transfers stays behind.
    EXPECT_TRUE(fs::is_empty(place / "cli/Temp"));
}

}  // namespace
}  // namespace quillbox
