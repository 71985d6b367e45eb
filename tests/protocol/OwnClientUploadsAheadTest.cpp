// Small uploads the synchronisation has announced go to the server ahead of their turn, several
// in flight on one connection, each still answered and reported on its own: a file that changes
// while it is read is abandoned, and the uploads around it land.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "protocol/ClientSession.h"
#include "protocol/ServerPin.h"
#include "protocol/SessionReporter.h"
#include "support/FakeOwnServer.h"
#include "support/TempDir.h"

namespace quillbox::protocol {
namespace {

class LineReporter : public SessionReporter {
  public:
    explicit LineReporter(std::string& lines) : lines_(lines) {}
    void Log(std::int32_t level, const std::string& text) override {
        lines_ += std::to_string(level) + " " + text + "\n";
    }
    void Balloon(const std::string&) override {}
    void UserActivity(const std::string&) override {}
    void RenewSession() override {}
    void PasswordChanged() override {}
    void FilesReceived(const std::string&) override {}

  private:
    std::string& lines_;
};

ClientSessionSettings OwnSettings(int port, const std::string& root) {
    ClientSessionSettings s;
    s.serverAddress = "127.0.0.1";
    s.serverPort = port;
    s.globalKey = "gk";
    s.localRoot = root;
    s.transport = ClientSessionSettings::Transport::Own;
    s.pin = std::make_shared<ServerPin>();
    return s;
}

TEST(OwnClientUploadsAheadTest, SeveralGoInFlightAndOneChangedWhileReadIsAbandoned) {
    test::TempDir dir;
    dir.Write("root/a.txt", "alpha");
    dir.Write("root/Sub/b.txt", "beta");
    dir.Write("root/c.txt", "gamma");
    dir.Write("root/d.txt", "delta");
    // Larger than the socket buffers hold, so its reading is still going on when it shrinks.
    std::string big(48u << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    dir.Write("root/big.bin", big);

    test::FakeOwnServer server;
    // HELLO, LOGIN and three uploads before the first upload is answered.
    server.holdFirstUploadFor = 5;
    server.onUploadData = [&](const std::string& name) {
        if (name == "RootFolder\\big.bin") {
            std::filesystem::resize_file(dir / "root/big.bin", 0);
        }
    };
    ASSERT_TRUE(server.Start());
    std::string lines;
    ClientSession session(OwnSettings(server.Port(), dir / "root"),
                          std::make_unique<LineReporter>(lines));
    ASSERT_TRUE(session.ConnectAndLogin("Handbook", "alice", "pw", "ws")) << lines;

    using Kind = StepAhead::Kind;
    session.ExpectSteps(std::vector<StepAhead>{{Kind::Upload, "RootFolder", "a.txt", 7},
                                               {Kind::Upload, "Sub", "b.txt", 7},
                                               {Kind::Upload, "RootFolder", "c.txt", 7},
                                               {Kind::Upload, "RootFolder", "big.bin", 7},
                                               {Kind::Upload, "RootFolder", "d.txt", 7}});
    EXPECT_TRUE(session.UploadFile("RootFolder", "a.txt", 7, 5)) << lines;
    EXPECT_EQ(server.RequestsBeforeFirstDownloadAnswer(), 5u);
    EXPECT_TRUE(session.UploadFile("Sub", "b.txt", 7, 4)) << lines;
    EXPECT_TRUE(session.UploadFile("RootFolder", "c.txt", 7, 5)) << lines;
    EXPECT_FALSE(
        session.UploadFile("RootFolder", "big.bin", 7, static_cast<std::int64_t>(big.size())));
    EXPECT_NE(lines.find("1 file RootFolder\\big.bin cannot be read, will not be sent to server"),
              std::string::npos)
        << lines;
    EXPECT_FALSE(session.ConnectionLost());
    EXPECT_TRUE(session.UploadFile("RootFolder", "d.txt", 7, 5)) << lines;

    EXPECT_EQ(server.Uploaded("RootFolder\\a.txt"), "alpha");
    EXPECT_EQ(server.Uploaded("Sub\\b.txt"), "beta");
    EXPECT_EQ(server.Uploaded("RootFolder\\c.txt"), "gamma");
    EXPECT_EQ(server.Uploaded("RootFolder\\d.txt"), "delta");
    EXPECT_FALSE(server.Uploaded("RootFolder\\big.bin").has_value());
    // An upload sent ahead whose step is then skipped has still been stored: the log says so.
    dir.Write("root/e.txt", "epsilon");
    dir.Write("root/f.txt", "phi");
    session.ExpectSteps(std::vector<StepAhead>{{Kind::Upload, "RootFolder", "e.txt", 7},
                                               {Kind::Upload, "RootFolder", "f.txt", 7}});
    EXPECT_TRUE(session.UploadFile("RootFolder", "e.txt", 7, 7)) << lines;
    EXPECT_TRUE(session.Logout());
    EXPECT_EQ(server.Uploaded("RootFolder\\f.txt"), "phi");
    EXPECT_NE(lines.find("1 Network: file RootFolder\\f.txt was sent to the server ahead of its "
                         "turn"),
              std::string::npos)
        << lines;
}

// A file emptied since the scan (caught between an edit's truncation and its writing) is a state
// no scan lists: neither ahead of its turn nor at it is it sent, so no empty copy the scans never
// see is left on the server.
TEST(OwnClientUploadsAheadTest, AFileEmptiedSinceTheScanIsNotSent) {
    test::TempDir dir;
    dir.Write("root/a.txt", "");
    dir.Write("root/b.txt", "beta");
    test::FakeOwnServer server;
    ASSERT_TRUE(server.Start());
    std::string lines;
    ClientSession session(OwnSettings(server.Port(), dir / "root"),
                          std::make_unique<LineReporter>(lines));
    ASSERT_TRUE(session.ConnectAndLogin("Handbook", "alice", "pw", "ws")) << lines;

    using Kind = StepAhead::Kind;
    session.ExpectSteps(std::vector<StepAhead>{{Kind::Upload, "RootFolder", "a.txt", 7},
                                               {Kind::Upload, "RootFolder", "b.txt", 7}});
    EXPECT_TRUE(session.UploadFile("RootFolder", "a.txt", 7, 5)) << lines;
    EXPECT_TRUE(session.UploadFile("RootFolder", "b.txt", 7, 4)) << lines;
    EXPECT_TRUE(session.Logout());
    EXPECT_FALSE(server.Uploaded("RootFolder\\a.txt").has_value());
    EXPECT_EQ(server.Uploaded("RootFolder\\b.txt"), "beta");
    EXPECT_NE(lines.find("file RootFolder\\a.txt is empty now, will not be sent to server"),
              std::string::npos)
        << lines;
}

}  // namespace
}  // namespace quillbox::protocol
