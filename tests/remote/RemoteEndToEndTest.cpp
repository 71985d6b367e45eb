// The remote tool against the real QuillboxServer binary on loopback: the command line's
// actions, the remote login, and a wrong password. Changes the working directory: a program of
// its own.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "common/crypto/Credentials.h"
#include "e2e/ServerProcess.h"
#include "protocol/ClientSession.h"
#include "protocol/StatusReporter.h"
#include "remote/RemoteAdministration.h"
#include "remote/RemoteCommandLine.h"
#include "support/Loopback.h"
#include "support/ServerConfigXml.h"
#include "support/TempDir.h"

#ifndef QB_SERVER_BINARY
#error "QB_SERVER_BINARY must name the server program"
#endif

namespace quillbox::remote {
namespace {

constexpr const char* kGlobalKey = "remote-e2e-key";
constexpr const char* kPassword = "admin pw";

class RemoteEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        port_ = quillbox::test::FreePort();
        ASSERT_NE(port_, 0);
        server_dir_.Write("Config/QuillboxServer.xml", Config());
        ASSERT_TRUE(server_.Start(QB_SERVER_BINARY, {"--headless", "--workdir", server_dir_.path()},
                                  server_dir_ / "stderr.txt"));
        ASSERT_TRUE(WaitUntilServing());
    }

    void TearDown() override {
        if (server_.Alive()) {
            server_.Signal(SIGTERM);
            EXPECT_EQ(server_.Wait(), 0);
        }
    }

    std::string Config() const {
        return quillbox::test::ServerConfigXml(
            "<GlobalKey>" + std::string(kGlobalKey) +
                "</GlobalKey><ActivateRemote>TRUE</ActivateRemote>" + "<PasswordRemote>" +
                HashPassword(kPassword) +
                "</PasswordRemote><LogLevel>Info</LogLevel><CustomerInstallation>true"
                "</CustomerInstallation><TCPIPListenPort>" +
                std::to_string(port_) + "</TCPIPListenPort>",
            "<Project1><Projectname>Alpha</Projectname>"
            "<Rootpath>./Rootfolder/Alpha</Rootpath><Group1><Groupname>staff</Groupname>"
            "</Group1><User1><Username>ann</Username><Realname>Ann A</Realname><Password>" +
                HashPassword("ann-pw") +
                "</Password><Useremail>ann@example.org</Useremail><Group1>staff</Group1></User1>"
                "</Project1>");
    }

    // The listener opens before the connection threads exist; wait for a ping that is answered.
    bool WaitUntilServing() {
        for (int i = 0; i < 200; ++i) {
            RemoteAdministration probe(tool_dir_.path());
            if (probe.Ping(Fields(""))) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }

    RemoteFields Fields(const std::string& password) const {
        return {"127.0.0.1", std::to_string(port_), kGlobalKey, password};
    }

    int Run(std::vector<std::string> args, const std::string& stdinText) {
        for (const std::string& a :
             {std::string("--address"), std::string("127.0.0.1"), std::string("--port"),
              std::to_string(port_), std::string("--workdir"), tool_dir_.path()}) {
            args.push_back(a);
        }
        std::istringstream in(stdinText);
        out_.str("");
        err_.str("");
        return RunRemoteCommandLine(args, in, out_, err_);
    }

    quillbox::test::TempDir server_dir_, tool_dir_;
    quillbox::test::ScopedWorkdir keep_{std::filesystem::current_path().string()};
    quillbox::test::ServerProcess server_;
    int port_ = 0;
    std::ostringstream out_, err_;
};

TEST_F(RemoteEndToEnd, CommandLinePing) {
    EXPECT_EQ(Run({"ping"}, ""), 0);
    EXPECT_EQ(out_.str(), "Ping success\n");
}

TEST_F(RemoteEndToEnd, RemoteLoginWithTheRightPasswordOnly) {
    protocol::ClientSessionSettings s;
    s.serverAddress = "127.0.0.1";
    s.serverPort = port_;
    s.globalKey = kGlobalKey;
    s.commandTimeoutMs = 1000;
    auto reporter = std::make_unique<protocol::StatusReporter>();
    protocol::StatusReporter* status = reporter.get();
    protocol::ClientSession session(s, std::move(reporter), protocol::SessionPolicy::Remote());

    ASSERT_TRUE(session.Connect());
    EXPECT_TRUE(session.LoginRemote(kPassword));
    EXPECT_TRUE(session.Logout());
    session.CloseConnection();

    ASSERT_TRUE(session.Connect());
    EXPECT_FALSE(session.LoginRemote("wrong"));
    EXPECT_EQ(status->Status(), "");  // no answer, so no text
    session.CloseConnection();
}

TEST_F(RemoteEndToEnd, CommandLineActionsSucceed) {
    const std::string secrets = std::string(kGlobalKey) + "\n" + kPassword + "\n";
    const std::string archive = tool_dir_ / "logs.zip";
    EXPECT_EQ(Run({"download", archive}, secrets), 0) << err_.str();
    EXPECT_EQ(out_.str(), "server logs downloaded as '" + archive + "'\n");
    EXPECT_GT(std::filesystem::file_size(archive), 0u);

    const std::string rights = tool_dir_.Write(
        "rights.xml",
        "<?xml version=\"1.0\"?><UserRights><Projectname>Alpha</Projectname><Folder1>"
        "<Foldername>Docs</Foldername><Group1><Groupname>staff</Groupname><Visible>TRUE"
        "</Visible><Write>TRUE</Write></Group1></Folder1></UserRights>");
    EXPECT_EQ(Run({"upload", rights}, secrets), 0) << err_.str();
    EXPECT_EQ(out_.str(),
              "The server will replace the rights of 1 folder(s) of project Alpha (Docs) and back "
              "the file up in Backup/; it ignores the file if it has no project of that name (the "
              "exact name, case included).\nConfig file rights.xml transmitted\n");

    EXPECT_EQ(Run({"change-password"}, secrets + "new admin pw\n"), 0) << err_.str();
    EXPECT_EQ(out_.str(), "password changed on server\n");
    // The next login takes only the new password.
    EXPECT_EQ(Run({"download", archive}, secrets), 1);
    EXPECT_EQ(Run({"download", archive}, std::string(kGlobalKey) + "\nnew admin pw\n"), 0);
}

TEST_F(RemoteEndToEnd, CommandLineWithAWrongPasswordFails) {
    EXPECT_EQ(Run({"download"}, std::string(kGlobalKey) + "\nwrong\n"), 1);
    EXPECT_EQ(out_.str(), "");
    // The old wire's silence or the own protocol's refusal: either way the log-in is named.
    EXPECT_NE(err_.str().find("the log-in"), std::string::npos) << err_.str();
}

}  // namespace
}  // namespace quillbox::remote
