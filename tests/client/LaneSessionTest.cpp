// A further connection of a cycle: a log-in that fails stays out of the log and the balloons and
// tells why; one that works reports as the project's session does, and at its log-out it asks
// for no replacement.
#include "client/LaneSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/zip/TransferContainer.h"
#include "protocol/ClientMessages.h"
#include "protocol/ClientReporter.h"
#include "support/FakeServer.h"
#include "support/LogQueue.h"
#include "support/Loopback.h"
#include "support/TempDir.h"
#include "tests/client/ClientTestSupport.h"

namespace quillbox::client {
namespace {

class LaneSessionTest : public ::testing::Test {
  protected:
    LaneSessionTest() : server_("gk") {
        std::filesystem::create_directories(dir_ / "root");
        server_.AddUser("P", "u", "pw");
    }
    std::unique_ptr<LaneSession> Lane(int port, std::string password = "pw") {
        protocol::ClientSessionSettings s;
        s.serverAddress = "127.0.0.1";
        s.serverPort = port;
        s.globalKey = "gk";
        s.localRoot = dir_ / "root";
        s.commandTimeoutMs = 1500;
        return std::make_unique<LaneSession>(
            s, std::make_unique<protocol::ClientReporter>(log_.Target(), core_.Target()),
            LaneSession::Login{"P", "u", std::move(password), "ws"},
            std::make_shared<LaneSession::Balloons>());
    }
    // What was posted to the core, taken off its queue.
    std::vector<protocol::ClientNotice> CoreMessages() {
        return quillbox::test::TakeMessages(core_);
    }
    template <class T>
    static long Count(const std::vector<protocol::ClientNotice>& notices) {
        return std::count_if(notices.begin(), notices.end(),
                             [](const auto& n) { return std::holds_alternative<T>(n); });
    }

    quillbox::test::TempDir dir_;
    quillbox::test::FakeServer server_;
    support::LogCollector log_;
    platform::MessageLoop<protocol::ClientNotice> core_;
};

TEST_F(LaneSessionTest, ALogInThatFailsIsToldOnlyToTheCaller) {
    auto nobody = Lane(quillbox::test::FreePort());
    EXPECT_FALSE(nobody->LogIn());
    EXPECT_EQ(nobody->LastFailure(), "Network: unable to connect to server for project P");
    auto refused = Lane(server_.Port(), "wrong");
    EXPECT_FALSE(refused->LogIn());
    EXPECT_EQ(refused->LastFailure(), "Network: no answer from server for command Login");
    EXPECT_TRUE(log_.Lines().empty()) << log_.Dump();
    EXPECT_TRUE(CoreMessages().empty());  // no balloon, no request for a new session
}

TEST_F(LaneSessionTest, ALaneThatLoggedInReportsAsASessionAndEndsWithoutAReplacement) {
    const std::string src = dir_.Write("src.txt", "from the server");
    ASSERT_TRUE(PackTransferContainer(dir_ / "c.zip", src));
    server_.SetFileArchive("RootFolder", "a.txt", dir_.Read("c.zip"));
    auto lane = Lane(server_.Port());
    ASSERT_TRUE(lane->LogIn());
    EXPECT_TRUE(lane->DownloadFile("RootFolder", "a.txt", 133500000000000000ull));
    EXPECT_EQ(dir_.Read("root/a.txt"), "from the server");
    lane->LogOut();
    EXPECT_EQ(server_.RequestsOf(protocol::Command::Logout).size(), 1u);
    EXPECT_EQ(log_.Count("Project P: updated file RootFolder\\a.txt from server", -1, true), 1);
    const auto posted = CoreMessages();
    EXPECT_EQ(Count<protocol::FilesReceived>(posted), 1);
    EXPECT_EQ(Count<protocol::RenewSession>(posted), 0);
}

}  // namespace
}  // namespace quillbox::client
