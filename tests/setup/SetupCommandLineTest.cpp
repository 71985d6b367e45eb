// Runs the built QuillboxSetup against a distribution folder laid out by hand.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FakeDistribution.h"
#include "ProgramRunner.h"
#include "common/crypto/Credentials.h"
#include "support/StoredForms.h"
#include "support/TempDir.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::setup {
namespace {

// 32 lowercase hex characters.
bool IsKeyText(const std::string& s) {
    return s.size() == 32 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

namespace fs = std::filesystem;
using test::RunProgram;

// The server's fingerprint (new with every installation: 95 characters after the identity
// hint) as FINGERPRINT.
inline std::string WithoutFingerprint(std::string text) {
    const std::string hint = "--server-identity): ";
    const std::size_t at = text.find(hint);
    if (at != std::string::npos && text.size() >= at + hint.size() + 95) {
        text.replace(at + hint.size(), 95, "FINGERPRINT");
    }
    return text;
}

// What a completed server installation into folder prints, for the key and the port 50321.
std::string ServerOutput(const std::string& folder, const std::string& key) {
    return "Starting server installation....\n"
           "\n"
           "Installation folder created\n"
           "Executable files copied\n"
           "Config sub-folder created\n"
           "Root path folder created\n"
           "Default configuration copied\n"
           "XML configuration updated\n"
           "Server identity made\n"
           " \n"
           "Installation succesfully completed!\n"
           " \n"
           "To start it here: " +
           folder + "/QuillboxServer (in the desktop's notification area)\n  or " + folder +
           "/QuillboxServer --headless (in a terminal; Ctrl-C stops it)\n"
           "  or as a service: see README, \"Packages and the system service\"\n"
           "Every client needs this global key: " +
           key +
           "\n"
           "and this server identity (QuillboxSetup --client --server-identity): FINGERPRINT\n"
           "Next: install a client on each workstation (QuillboxSetup --client), with this "
           "machine's address and the port 50321\n"
           " \n"
           "Installation done \n";
}

std::string ClientOutput(const std::string& folder) {
    return "Starting client installation....\n"
           "\n"
           "Installation folder created\n"
           "Executable file copied\n"
           "Config sub-folder created\n"
           "Root path folder created\n"
           "Default configuration copied\n"
           "XML configuration updated\n"
           " \n"
           "Installation succesfully completed!\n"
           " \n"
           "To start it here: " +
           folder + "/QuillboxClient (in the desktop's notification area)\n  or " + folder +
           "/QuillboxClient --headless (in a terminal; Ctrl-C stops it)\n"
           "It synchronises " +
           folder +
           "/Rootfolder with project Handbook on localhost:50321\n"
           " \n"
           "Installation done \n";
}

class SetupCommandLineTest : public ::testing::Test {
  protected:
    SetupCommandLineTest() { test::LayOutDistribution(dist); }

    test::ProgramResult RunSetup(std::vector<std::string> args, const std::string& input,
                                 const std::string& cwd = {}) {
        args.insert(args.begin() + (args.empty() ? 0 : 1), {"--workdir", dist});
        return RunProgram(QB_SETUP_PROGRAM, args, input, cwd);
    }
    std::vector<std::string> ServerArgs() const {
        return {"--server",  "--install-folder", tmp / "srv",    "--port", "50321",
                "--project", "Handbook",         "--user",       "alice",  "--group",
                "Writers",   "--real-name",      "Alice Example"};
    }
    std::vector<std::string> ClientArgs() const {
        return {"--client",         "--install-folder", tmp / "cli", "--client-name", "desk-7",
                "--server-address", "localhost",        "--port",    "50321",         "--project",
                "Handbook",         "--user",           "alice"};
    }
    static std::string Text(const std::string& file, const char* root, int depth, const char* key,
                            const char* a, const char* b = "") {
        XmlConfigDocument doc;
        EXPECT_TRUE(doc.Load(file)) << file;
        return doc.GetText(XmlPath{root, a, b}.Leading(depth), key);
    }

    test::TempDir tmp;
    std::string dist = tmp / "dist";
};

TEST_F(SetupCommandLineTest, ServerInstallationReadsKeyAndPasswordFromStdin) {
    const auto r = RunSetup(ServerArgs(), "feedfacefeedfacefeedfacefeedface\ns3cret\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(WithoutFingerprint(r.out),
              ServerOutput(tmp / "srv", "feedfacefeedfacefeedfacefeedface"));
    EXPECT_EQ(r.err, "");
    const std::string cfg = tmp / "srv/Config/QuillboxServer.xml";
    const char* root = "QuillboxServer_Config";
    EXPECT_EQ(Text(cfg, root, 2, "GlobalKey", "General"), "feedfacefeedfacefeedfacefeedface");
    EXPECT_EQ(Text(cfg, root, 2, "TCPIPListenPort", "General"), "50321");
    // The root path follows the install folder when --root is not given.
    EXPECT_EQ(Text(cfg, root, 2, "Rootpath", "Project1"), tmp / "srv/Rootfolder");
    EXPECT_TRUE(
        quillbox::test::IsNewFormOf(Text(cfg, root, 3, "Password", "Project1", "User1"), "s3cret"));
    EXPECT_EQ(Text(cfg, root, 3, "Realname", "Project1", "User1"), "Alice Example");
    EXPECT_EQ(Text(cfg, root, 3, "Useremail", "Project1", "User1"), "empty");
    EXPECT_TRUE(fs::exists(tmp / "srv/Rootfolder/~RootRights.xml"));
    // Secrets come from stdin and never show up in the output.
    EXPECT_EQ(r.out.find("s3cret"), std::string::npos);
}

TEST_F(SetupCommandLineTest, GenerateKeyPrintsTheKeyThatWasInstalled) {
    std::vector<std::string> args = ServerArgs();
    args.push_back("--generate-key");
    args.insert(args.end(), {"--root", tmp / "projects", "--email", "a@example.org"});
    const auto r = RunSetup(args, "s3cret\r\n");  // a CR LF line end is no part of the password
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string key = r.out.substr(0, r.out.find('\n'));
    EXPECT_TRUE(IsKeyText(key)) << r.out;
    EXPECT_EQ(WithoutFingerprint(r.out.substr(key.size() + 1)), ServerOutput(tmp / "srv", key));
    const std::string cfg = tmp / "srv/Config/QuillboxServer.xml";
    const char* root = "QuillboxServer_Config";
    EXPECT_EQ(Text(cfg, root, 2, "GlobalKey", "General"), key);
    EXPECT_EQ(Text(cfg, root, 2, "Rootpath", "Project1"), tmp / "projects");
    EXPECT_TRUE(
        quillbox::test::IsNewFormOf(Text(cfg, root, 3, "Password", "Project1", "User1"), "s3cret"));
    EXPECT_EQ(Text(cfg, root, 3, "Useremail", "Project1", "User1"), "a@example.org");
    EXPECT_TRUE(fs::exists(tmp / "projects/~RootRights.xml"));
}

TEST_F(SetupCommandLineTest, ClientInstallationWithOwnClientKey) {
    const std::string key = "Zq8RtW3mVn6Kp1Ls";
    const std::string keyFile = tmp.Write("client.key", key + "\n");
    ASSERT_EQ(::chmod(keyFile.c_str(), 0600), 0);
    const struct {
        const char* name;
        std::vector<std::string> option;
        std::string keyLine;
    } cases[] = {
        {"stdin", {"--client-key-stdin"}, key + "\n"},
        {"file", {"--client-key-file", keyFile}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tmp / "cli");
        std::vector<std::string> args = ClientArgs();
        args.insert(args.end(), c.option.begin(), c.option.end());
        const auto r =
            RunSetup(args, "feedfacefeedfacefeedfacefeedface\n0123456789abcde\n" + c.keyLine);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, ClientOutput(tmp / "cli"));
        const std::string cfg = tmp / "cli/Config/QuillboxClient.xml";
        const char* root = "QuillboxClient_Config";
        EXPECT_EQ(Text(cfg, root, 2, "GlobalKey", "General"), "feedfacefeedfacefeedfacefeedface");
        EXPECT_EQ(Text(cfg, root, 2, "ClientName", "General"), "desk-7");
        EXPECT_EQ(Text(cfg, root, 2, "ClientPasswordKey", "General"), key);
        const std::string stored = Text(cfg, root, 2, "Userpassword", "Project1");
        EXPECT_EQ(stored.size(), 32u);  // 15 characters: one block
        EXPECT_EQ(DecryptClientPassword(stored, key), "0123456789abcde");
    }
}

TEST_F(SetupCommandLineTest, OlderClientsAreServedOnlyWhenAskedFor) {
    const char* root = "QuillboxServer_Config";
    const std::string cfg = tmp / "srv/Config/QuillboxServer.xml";
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked);
        fs::remove_all(tmp / "srv");
        std::vector<std::string> args = ServerArgs();
        if (asked) {
            args.push_back("--accept-older-clients");
        }
        const auto r = RunSetup(args, "feedfacefeedfacefeedfacefeedface\ns3cret\n");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Text(cfg, root, 2, "AcceptOlderClients", "General"), asked ? "TRUE" : "FALSE");
    }
}

TEST_F(SetupCommandLineTest, TheServerIdentityIsWrittenAsAFingerprintOrRefused) {
    const std::string digits(64, 'A');
    std::string display;
    for (std::size_t i = 0; i < 64; i += 2) {
        display += (i == 0 ? "" : ":") + std::string("aa");
    }
    const struct {
        std::vector<std::string> option;
        int exitCode;
        std::string stored;
    } cases[] = {
        {{}, 0, ""},  // left out: the first connection pins the server
        {{"--server-identity", digits}, 0, display},
        {{"--server-identity", display}, 0, display},
        {{"--server-identity", "aa:bb"}, 1, ""},
    };
    const std::string cfg = tmp / "cli/Config/QuillboxClient.xml";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option.empty() ? "none" : c.option[1]);
        fs::remove_all(tmp / "cli");
        std::vector<std::string> args = ClientArgs();
        args.insert(args.end(), c.option.begin(), c.option.end());
        const auto r = RunSetup(args, "feedfacefeedfacefeedfacefeedface\npw\n");
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (c.exitCode != 0) {
            EXPECT_NE(r.err.find("not a fingerprint"), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(cfg));
            continue;
        }
        EXPECT_EQ(Text(cfg, "QuillboxClient_Config", 2, "ServerIdentity", "General"), c.stored);
    }
}

TEST_F(SetupCommandLineTest, AClientKeyOnTheCommandLineOrInAReadableFileIsRefused) {
    const std::string key = "Zq8RtW3mVn6Kp1Ls";
    for (const std::vector<std::string>& option :
         std::vector<std::vector<std::string>>{{"--client-key", key}, {"--client-key=" + key}}) {
        std::vector<std::string> args = ClientArgs();
        args.insert(args.end(), option.begin(), option.end());
        const auto r = RunSetup(args, "feedfacefeedfacefeedfacefeedface\npw\n");
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("--client-key-stdin"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--client-key-file"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(key), std::string::npos) << r.err;
    }
    const std::string keyFile = tmp.Write("client.key", key + "\n");
    ASSERT_EQ(::chmod(keyFile.c_str(), 0644), 0);
    std::vector<std::string> args = ClientArgs();
    args.insert(args.end(), {"--client-key-file", keyFile});
    const auto readable = RunSetup(args, "feedfacefeedfacefeedfacefeedface\npw\n");
    EXPECT_EQ(readable.exitCode, 1);
    EXPECT_NE(readable.err.find("chmod 600"), std::string::npos) << readable.err;
    EXPECT_FALSE(fs::exists(tmp / "cli"));
}

TEST_F(SetupCommandLineTest, RelativePathsAreTakenFromTheStartingFolder) {
    std::vector<std::string> args = ClientArgs();
    args[2] = "./cli";
    const auto r = RunSetup(args, "feedfacefeedfacefeedfacefeedface\npw\n", tmp.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string cfg = tmp / "cli/Config/QuillboxClient.xml";
    EXPECT_EQ(Text(cfg, "QuillboxClient_Config", 2, "Rootpath", "Project1"),
              fs::canonical(tmp.path()).string() + "/cli/Rootfolder");
}

TEST_F(SetupCommandLineTest, MissingFieldSaysFillInAllFieldsNamesItAndInstallsNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        const char* missing;
    };
    std::vector<std::string> noUser = ServerArgs();
    noUser.erase(noUser.begin() + 7, noUser.begin() + 9);  // --user alice
    std::vector<std::string> emptyPort = ClientArgs();
    emptyPort[8] = "";
    const Case cases[] = {
        {"no user", noUser, "feedfacefeedfacefeedfacefeedface\npw\n", "--user NAME"},
        {"no password line", ServerArgs(), "feedfacefeedfacefeedfacefeedface\n",
         "the password (stdin, line 2)"},
        {"empty password", ServerArgs(), "feedfacefeedfacefeedfacefeedface\n\n",
         "the password (stdin, line 2)"},
        {"nothing on stdin", ClientArgs(), "",
         "the global key (stdin, line 1), the password (stdin, line 2)"},
        {"empty port", emptyPort, "feedfacefeedfacefeedfacefeedface\npw\n", "--port N"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = RunSetup(c.args, c.input);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err,
                  "Fill in all fields!\nQuillboxSetup: missing: " + std::string(c.missing) + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(tmp / "srv"));
        EXPECT_FALSE(fs::exists(tmp / "cli"));
    }
}

TEST_F(SetupCommandLineTest, LeftOutInstallFolderAndPortTakeTheSheetsSuggestions) {
    auto r = RunSetup({"--server", "--project", "Handbook", "--user", "alice", "--group", "W"},
                      "feedfacefeedfacefeedfacefeedface\npw\n", tmp.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string cfg = tmp / "Quillbox_Server/Config/QuillboxServer.xml";
    const char* root = "QuillboxServer_Config";
    EXPECT_EQ(Text(cfg, root, 2, "TCPIPListenPort", "General"), "50000");
    EXPECT_EQ(Text(cfg, root, 2, "Rootpath", "Project1"), tmp / "Quillbox_Server/Rootfolder");

    r = RunSetup({"--client", "--client-name", "desk", "--server-address", "localhost", "--project",
                  "Handbook", "--user", "alice"},
                 "feedfacefeedfacefeedfacefeedface\npw\n", tmp.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Text(tmp / "Quillbox_Client/Config/QuillboxClient.xml", "QuillboxClient_Config", 2,
                   "ServerListenPort", "General"),
              "50000");
    EXPECT_TRUE(fs::is_directory(tmp / "Quillbox_Client/Rootfolder"));
}

TEST_F(SetupCommandLineTest, ExistingFoldersAreAnsweredCancel) {
    fs::create_directory(tmp / "srv");
    auto r = RunSetup(ServerArgs(), "feedfacefeedfacefeedfacefeedface\npw\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "Starting server installation....\n\nInstallation done \n");
    EXPECT_EQ(r.err, "Install folder already exist!\nPlease delete and retry...\n");

    std::vector<std::string> args = ClientArgs();
    args.insert(args.end(), {"--root", tmp / "srv"});
    r = RunSetup(args, "feedfacefeedfacefeedfacefeedface\npw\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Root path folder already exist!\nPlease delete and retry...\n");
    EXPECT_FALSE(fs::exists(tmp / "cli"));
}

TEST_F(SetupCommandLineTest, FailedStepGivesExitOne) {
    fs::remove(dist + "/bin/QuillboxServer");
    const auto r = RunSetup(ServerArgs(), "feedfacefeedfacefeedfacefeedface\npw\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("FAILED: unable to copy executable\n"), std::string::npos);
    EXPECT_EQ(r.out.find("completed"), std::string::npos);
}

TEST_F(SetupCommandLineTest, TooLongPasswordIsRefused) {
    const auto r =
        RunSetup(ServerArgs(), "feedfacefeedfacefeedfacefeedface\n" + std::string(244, 'p') + "\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("too long"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(tmp / "srv"));
}

TEST_F(SetupCommandLineTest, UsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"--server", "--bogus"},
        {"--server", "--client"},
        {"--client", "--group", "g"},
        {"--client", "--generate-key"},
        {"--server", "--client-key-stdin"},
        {"--server", "--port", "50a"},
        {"--server", "--port", "0"},
        {"--client", "--port=65536"},
        {"--client", "--client-key-file", ""},
        {"--server", "--user"},
        {"--client", "--client-key-stdin", "--client-key-file", "f"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        const auto r = RunProgram(QB_SETUP_PROGRAM, args, "feedfacefeedfacefeedfacefeedface\npw\n",
                                  tmp.path());
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("Usage"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    const auto help = RunProgram(QB_SETUP_PROGRAM, {"--help"}, "");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--generate-key"), std::string::npos);

    // Without --server or --client the dialogs open; without a display (or without the
    // dialogs in the build) one line says how to use the command line.
    const auto dialog = RunProgram(
        "env",
        {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", QB_SETUP_PROGRAM}, "");
    EXPECT_EQ(dialog.exitCode, 2);
    EXPECT_NE(dialog.err.find("use --server or --client"), std::string::npos) << dialog.err;
    EXPECT_EQ(dialog.err.find('\n'), dialog.err.size() - 1) << dialog.err;
}

}  // namespace
}  // namespace quillbox::setup
