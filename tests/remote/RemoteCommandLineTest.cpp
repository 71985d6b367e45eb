// The remote tool's command line: parsing, secrets from stdin, status text and exit codes
// against a scripted server. It changes the working directory, so it has a program of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/zip/TransferContainer.h"
#include "remote/RemoteAdministration.h"
#include "remote/RemoteCommandLine.h"
#include "support/FakeServer.h"
#include "support/TempDir.h"

namespace quillbox::remote {
namespace {

namespace fs = std::filesystem;

TEST(RemoteCommandLineParseTest, Actions) {
    struct Case {
        std::vector<std::string> args;
        RemoteCommand::Action action;
        std::string file;
    };
    const Case cases[] = {
        {{"ping", "--address", "h", "--port", "1"}, RemoteCommand::Action::Ping, ""},
        {{"--address", "h", "upload", "f.xml", "--port", "1"},
         RemoteCommand::Action::Upload,
         "f.xml"},
        {{"download", "--address", "h", "--port", "1"}, RemoteCommand::Action::Download, ""},
        {{"download", "out.zip", "--address", "h", "--port", "1"},
         RemoteCommand::Action::Download,
         "out.zip"},
        {{"change-password", "--port", "1", "--address", "h", "--workdir", "/w"},
         RemoteCommand::Action::ChangePassword,
         ""},
    };
    for (const Case& c : cases) {
        std::string error;
        auto parsed = ParseRemoteCommandLine(c.args, error);
        ASSERT_TRUE(parsed) << c.args[0] << ": " << error;
        EXPECT_EQ(parsed->action, c.action);
        EXPECT_EQ(parsed->file, c.file);
        EXPECT_EQ(parsed->address, "h");
        EXPECT_EQ(parsed->port, "1");
    }
}

TEST(RemoteCommandLineParseTest, UsageErrorsExitWithTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"ping"},                                                 // no address, no port
        {"ping", "--address", "h"},                               // no port
        {"upload", "--address", "h", "--port", "1"},              // no file
        {"ping", "--address", "h", "--port", "1", "--bogus"},     // unknown option
        {"ping", "ping", "--address", "h", "--port", "1"},        // two actions
        {"ping", "--address", "h", "--port", "1", "--password"},  // never on the command line
        {"--address", "h", "--port", "1"},                        // no action
        {"ping", "--address", "h", "--port", "abc"},              // not a port
        {"ping", "--address", "h", "--port=0"},                   // out of range
    };
    for (const auto& args : cases) {
        std::istringstream in("key\npassword\n");
        std::ostringstream out, err;
        EXPECT_EQ(RunRemoteCommandLine(args, in, out, err), 2) << args.back();
        EXPECT_NE(err.str().find("Usage: QuillboxServerRemote"), std::string::npos);
        EXPECT_EQ(out.str(), "");
    }
}

TEST(RemoteCommandLineParseTest, HelpNamesTheStdinOrder) {
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(RunRemoteCommandLine(std::vector<std::string>{"--help"}, in, out, err), 0);
    EXPECT_NE(out.str().find("the global\nkey, then the remote password"), std::string::npos)
        << out.str();
    EXPECT_TRUE(WantsCommandLine(std::vector<std::string>{"download"}));
    EXPECT_FALSE(WantsCommandLine(std::vector<std::string>{"--workdir", "x"}));
}

class RemoteCommandLineTest : public ::testing::Test {
  protected:
    RemoteCommandLineTest() : server("the key"), caller(callerDir.path()) {
        server.SetRemotePassword("admin pw");
    }

    int Run(std::vector<std::string> args, const std::string& stdinText) {
        for (const std::string& a :
             {std::string("--address"), std::string("127.0.0.1"), std::string("--port"),
              std::to_string(server.Port()), std::string("--workdir"), work.path(),
              std::string("--older-server")}) {
            args.push_back(a);
        }
        // Each run starts from the caller's folder, as a fresh process would.
        fs::current_path(callerDir.path());
        std::istringstream in(stdinText);
        out.str("");
        err.str("");
        return RunRemoteCommandLine(args, in, out, err);
    }

    quillbox::test::TempDir work, callerDir;
    test::FakeServer server;
    quillbox::test::ScopedWorkdir caller;  // restores the test's folder afterwards
    std::ostringstream out, err;
};

TEST_F(RemoteCommandLineTest, PingReadsNothing) {
    EXPECT_EQ(Run({"ping"}, ""), 0);
    EXPECT_EQ(out.str(), "Ping success\n");
}

TEST_F(RemoteCommandLineTest, DownloadIntoTheWorkingFolderOrTheCallersFile) {
    server.SetLogsArchive("the archive");
    EXPECT_EQ(Run({"download"}, "the key\nadmin pw\n"), 0);
    EXPECT_EQ(out.str(), "server logs downloaded as 'serverlogs.zip'\n");
    EXPECT_EQ(work.Read("serverlogs.zip"), "the archive");

    // A relative OUT is the caller's, not the working folder's.
    EXPECT_EQ(Run({"download", "mine.zip"}, "the key\r\nadmin pw\r\n"), 0);
    EXPECT_EQ(callerDir.Read("mine.zip"), "the archive");
}

TEST_F(RemoteCommandLineTest, UploadSendsTheCallersFileUnderItsName) {
    callerDir.Write("conf/QuillboxServer.xml",
                    "<QuillboxServer_Config><General><GlobalKey>k</GlobalKey></General><Project1>"
                    "<Projectname>P</Projectname><Rootpath>r</Rootpath><Group1><Groupname>g"
                    "</Groupname></Group1><User1><Username>u</Username><Realname>R</Realname>"
                    "<Password>h</Password><Useremail>e</Useremail><Group1>g</Group1></User1>"
                    "</Project1></QuillboxServer_Config>");
    EXPECT_EQ(Run({"upload", "conf/QuillboxServer.xml"}, "the key\nadmin pw\n"), 0);
    EXPECT_NE(out.str().find("The server will replace its projects with the 1 of this file (P)"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("\nConfig file QuillboxServer.xml transmitted\n"), std::string::npos);
    EXPECT_EQ(server.LastConfigFileName(), "QuillboxServer.xml");
    EXPECT_TRUE(server.UploadEnded());
    EXPECT_FALSE(fs::exists(work / "XML_Config.zip"));
}

TEST_F(RemoteCommandLineTest, AFileTheServerWouldIgnoreIsNotSent) {
    callerDir.Write("notes.xml", "<Notes/>");
    EXPECT_EQ(Run({"upload", "notes.xml"}, "the key\nadmin pw\n"), 1);
    EXPECT_NE(err.str().find("it would ignore this file"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("notes.xml not sent"), std::string::npos) << err.str();
    EXPECT_FALSE(server.LastConfigFileName().has_value());
}

TEST_F(RemoteCommandLineTest, ChangePasswordTakesTheNewOneFromTheThirdLine) {
    EXPECT_EQ(Run({"change-password"}, "the key\nadmin pw\nnew pw\n"), 0);
    EXPECT_EQ(out.str(), "password changed on server\n");
    EXPECT_EQ(server.RemotePassword(), "new pw");
    EXPECT_EQ(out.str().find("new pw"), std::string::npos);

    EXPECT_EQ(Run({"change-password"}, "the key\nnew pw\n"), 1);
    EXPECT_NE(err.str().find("Fill in all edit fields!"), std::string::npos);
    EXPECT_EQ(server.RemotePassword(), "new pw");
}

TEST_F(RemoteCommandLineTest, WrongPasswordFailsWithNoAnswerToTheLogin) {
    EXPECT_EQ(Run({"download"}, "the key\nwrong\n"), 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "QuillboxServerRemote: " +
                             std::string(RemoteAdministration::kNoAnswerToLogin) + "\n");
    EXPECT_EQ(err.str().find("wrong\n"), std::string::npos);  // the secret is not echoed
}

TEST_F(RemoteCommandLineTest, MissingSecretsFail) {
    EXPECT_EQ(Run({"download"}, "only the key\n"), 1);
    EXPECT_NE(err.str().find("stdin"), std::string::npos);
    EXPECT_EQ(server.Connections(), 0);
}

TEST_F(RemoteCommandLineTest, NoServerFailsWithWhereAndWhy) {
    std::string dead;
    {
        test::FakeServer gone;
        dead = std::to_string(gone.Port());
    }
    std::vector<std::string> args = {"ping", "--address", "127.0.0.1", "--port",
                                     dead,   "--workdir", work.path()};
    std::istringstream in;
    EXPECT_EQ(RunRemoteCommandLine(args, in, out, err), 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "QuillboxServerRemote: cannot connect to 127.0.0.1:" + dead +
                             " (Connection refused)\n");
}

}  // namespace
}  // namespace quillbox::remote
