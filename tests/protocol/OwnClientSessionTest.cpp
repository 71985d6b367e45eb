// The client's jobs over the own protocol against a scripted server: the pinned identity, the
// log-in, downloads sent ahead and checked by hash, uploads, deletions.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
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

class RecordingReporter : public SessionReporter {
  public:
    explicit RecordingReporter(std::vector<std::string>& lines) : lines_(lines) {}
    void Log(std::int32_t level, const std::string& text) override {
        lines_.push_back(std::to_string(level) + " " + text);
    }
    void Balloon(const std::string&) override {}
    void UserActivity(const std::string&) override {}
    void RenewSession() override {}
    void PasswordChanged() override {}
    void FilesReceived(const std::string&) override {}

  private:
    std::vector<std::string>& lines_;
};

class OwnClientSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server_.files["RootFolder\\a.txt"] = "alpha";
        server_.files["RootFolder\\b.txt"] = std::string(300'000, 'b');
        server_.files["Sub\\c.txt"] = "gamma";
        ASSERT_TRUE(server_.Start());
        platform::fs::CreateFolder(dir_ / "root");
        platform::fs::CreateFolder(dir_ / "root/Sub");
    }

    std::unique_ptr<ClientSession> Session(std::shared_ptr<ServerPin> pin, int port = 0) {
        ClientSessionSettings s;
        s.serverAddress = "127.0.0.1";
        s.serverPort = port != 0 ? port : server_.Port();
        s.globalKey = "gk";
        s.localRoot = dir_ / "root";
        s.transport = ClientSessionSettings::Transport::Own;
        s.pin = std::move(pin);
        return std::make_unique<ClientSession>(s, std::make_unique<RecordingReporter>(lines_));
    }
    std::unique_ptr<ClientSession> LoggedIn() {
        auto session = Session(pin_);
        EXPECT_TRUE(session->ConnectAndLogin("Handbook", "alice", "pw", "ws")) << Lines();
        return session;
    }
    std::string Lines() const {
        std::string all;
        for (const auto& l : lines_) {
            all += l + "\n";
        }
        return all;
    }
    bool Logged(const std::string& part) const { return Lines().find(part) != std::string::npos; }

    test::FakeOwnServer server_;
    test::TempDir dir_;
    std::vector<std::string> lines_;
    std::shared_ptr<ServerPin> pin_ = std::make_shared<ServerPin>();
};

TEST_F(OwnClientSessionTest, TheFirstServerIsPinnedAndAnotherIdentityHearsNothing) {
    std::vector<std::string> stored;
    auto pin = std::make_shared<ServerPin>(
        "", [&](const std::string& fingerprint) { stored.push_back(fingerprint); });
    {
        auto session = Session(pin);
        ASSERT_TRUE(session->ConnectAndLogin("Handbook", "alice", "pw", "ws")) << Lines();
        EXPECT_TRUE(session->Logout());
    }
    ASSERT_EQ(stored, std::vector<std::string>{server_.Fingerprint()});
    EXPECT_TRUE(Logged("1 Network: the server at 127.0.0.1 port " + std::to_string(server_.Port()) +
                       " is trusted on first use with the identity " + server_.Fingerprint()))
        << Lines();

    // Another server (another key) where the pinned one was expected.
    test::FakeOwnServer other;
    ASSERT_TRUE(other.Start());
    lines_.clear();
    auto session = Session(pin, other.Port());
    EXPECT_FALSE(session->ConnectAndLogin("Handbook", "alice", "pw", "ws"));
    EXPECT_TRUE(Logged("0 Network: the server at 127.0.0.1 port " + std::to_string(other.Port()) +
                       " presents the identity " + other.Fingerprint() +
                       ", but this client has pinned " + server_.Fingerprint()))
        << Lines();
    EXPECT_EQ(other.Connections(), 1u);
    EXPECT_EQ(other.FramesReceived(), 0u);  // not even HELLO: nothing of the log-in went out
    EXPECT_EQ(stored.size(), 1u);
    EXPECT_EQ(pin->Pinned(), server_.Fingerprint());
}

TEST_F(OwnClientSessionTest, ARefusedLogInNamesTheServersReason) {
    auto session = Session(pin_);
    EXPECT_FALSE(session->ConnectAndLogin("Handbook", "alice", "wrong", "ws"));
    EXPECT_TRUE(Logged(std::string("0 Network: unable to log in for project Handbook: ") +
                       own::kLoginRefusedText))
        << Lines();
    EXPECT_FALSE(session->IsLoggedIn());
    const auto login = server_.LastLogin();
    ASSERT_TRUE(login.has_value());
    EXPECT_EQ(login->clientName, "ws");
    EXPECT_EQ(login->globalKey, "gk");
}

TEST_F(OwnClientSessionTest, AnnouncedDownloadsGoOutAheadAndArriveWithTheirTimes) {
    auto session = LoggedIn();
    const std::vector<StepAhead> steps{
        {StepAhead::Kind::Download, "RootFolder", "a.txt"},
        {StepAhead::Kind::Download, "RootFolder", "missing.txt"},
        {StepAhead::Kind::Download, "Sub", "c.txt"},
        {StepAhead::Kind::Download, "RootFolder", "b.txt"},
    };
    // HELLO, LOGIN and the four downloads before the first download is answered.
    server_.holdFirstDownloadFor = 6;
    session->ExpectSteps(steps);
    const std::uint64_t time = 133'000'000'000'000'000ull;
    EXPECT_TRUE(session->DownloadFile("RootFolder", "a.txt", time)) << Lines();
    EXPECT_FALSE(session->DownloadFile("RootFolder", "missing.txt", time));
    EXPECT_FALSE(session->ConnectionLost());  // a refused file fails alone
    EXPECT_EQ(session->LastFailure(), "no such file on the server");
    // c.txt is skipped by the caller: its answer is read past, b.txt still arrives.
    EXPECT_TRUE(session->DownloadFile("RootFolder", "b.txt", time)) << Lines();
    EXPECT_EQ(server_.RequestsBeforeFirstDownloadAnswer(), 6u);
    EXPECT_EQ(dir_.Read("root/a.txt"), "alpha");
    EXPECT_TRUE(dir_.Read("root/b.txt") == std::string(300'000, 'b'));
    EXPECT_EQ(platform::fs::GetLastWriteTime(dir_ / "root/a.txt"), time);
    EXPECT_FALSE(platform::fs::IsFile(dir_ / "root/Sub/c.txt"));
    // A step never announced (any more) goes alone.
    session->ExpectSteps({});
    EXPECT_TRUE(session->DownloadFile("Sub", "c.txt", time)) << Lines();
    EXPECT_EQ(dir_.Read("root/Sub/c.txt"), "gamma");
    EXPECT_TRUE(session->Logout());
}

TEST_F(OwnClientSessionTest, AConnectionCutInADownloadLosesTheRequestsSentAhead) {
    server_.cutDownload = "RootFolder\\b.txt";
    auto session = LoggedIn();
    const std::vector<StepAhead> steps{{StepAhead::Kind::Download, "RootFolder", "a.txt"},
                                       {StepAhead::Kind::Download, "RootFolder", "b.txt"},
                                       {StepAhead::Kind::Download, "Sub", "c.txt"}};
    session->ExpectSteps(steps);
    const std::uint64_t time = 133'000'000'000'000'000ull;
    EXPECT_TRUE(session->DownloadFile("RootFolder", "a.txt", time)) << Lines();
    EXPECT_FALSE(session->DownloadFile("RootFolder", "b.txt", time));
    EXPECT_TRUE(session->ConnectionLost());
    EXPECT_FALSE(platform::fs::Exists(dir_ / "root/b.txt"));
    EXPECT_FALSE(session->DownloadFile("Sub", "c.txt", time));
    session.reset();  // what the connection had in flight is gone without a trace
}

TEST_F(OwnClientSessionTest, AWrongHashLeavesTheLocalFileAndTheConnection) {
    server_.corruptDownload = "RootFolder\\a.txt";
    auto session = LoggedIn();
    dir_.Write("root/a.txt", "local copy");
    EXPECT_FALSE(session->DownloadFile("RootFolder", "a.txt", 0));
    EXPECT_TRUE(Logged("did not match its SHA-256")) << Lines();
    EXPECT_EQ(dir_.Read("root/a.txt"), "local copy");
    EXPECT_FALSE(platform::fs::Exists(dir_ / "root/~a.txt"));
    EXPECT_FALSE(session->ConnectionLost());
    EXPECT_TRUE(session->DownloadFile("Sub", "c.txt", 0));
}

TEST_F(OwnClientSessionTest, UploadsAndDeletionsReachTheServer) {
    auto session = LoggedIn();
    std::string compressible;
    for (int i = 0; i < 200'000; ++i) {
        compressible += "line " + std::to_string(i % 97) + "\n";
    }
    dir_.Write("root/big.txt", compressible);
    dir_.Write("root/Sub/small.txt", "s");
    EXPECT_TRUE(session->UploadFile("RootFolder", "big.txt", 7, compressible.size())) << Lines();
    EXPECT_TRUE(session->UploadFile("Sub", "small.txt", 7, 1)) << Lines();
    // A file gone meanwhile is no failure, as over the old wire.
    EXPECT_TRUE(session->UploadFile("Sub", "gone.txt", 7, 1));
    EXPECT_TRUE(server_.Uploaded("RootFolder\\big.txt") == compressible);
    EXPECT_EQ(server_.Uploaded("Sub\\small.txt"), "s");

    session->ExpectSteps(std::vector<StepAhead>{{StepAhead::Kind::Delete, "Sub", "c.txt"},
                                                {StepAhead::Kind::Delete, "Sub", "none.txt"}});
    EXPECT_TRUE(session->DeleteServerFile("Sub", "c.txt"));
    EXPECT_FALSE(session->DeleteServerFile("Sub", "none.txt"));
    EXPECT_FALSE(session->ConnectionLost());
    EXPECT_TRUE(Logged("0 Network: failed to delete file Sub\\none.txt")) << Lines();
}

TEST_F(OwnClientSessionTest, TheServersResultArrivesWhole) {
    server_.listing = std::string(2'000'000, 'x');
    auto session = LoggedIn();
    const std::string target = dir_ / "result.xml";
    ASSERT_TRUE(session->FetchServerResult(target)) << Lines();
    EXPECT_TRUE(dir_.Read("result.xml") == server_.listing);
}

TEST_F(OwnClientSessionTest, AFileLargerThanTheListedProjectIsRefusedAndTheNextArrives) {
    server_.listing =
        "<?xml version='1.0' encoding='UTF-8' ?>\n<Scanresult>\n<TotalSize>4096</TotalSize>\n"
        "</Scanresult>\n";
    auto session = LoggedIn();
    ASSERT_TRUE(session->FetchServerResult(dir_ / "result.xml")) << Lines();
    EXPECT_FALSE(session->DownloadFile("RootFolder", "b.txt", 0));
    EXPECT_TRUE(
        Logged("0 file RootFolder\\b.txt from the server was refused: it would be 300000 "
               "bytes, more than the 4096 bytes of the whole project"))
        << Lines();
    EXPECT_FALSE(platform::fs::Exists(dir_ / "root/b.txt"));
    EXPECT_FALSE(platform::fs::Exists(dir_ / "root/~b.txt.part"));
    EXPECT_FALSE(session->ConnectionLost());
    EXPECT_TRUE(session->DownloadFile("RootFolder", "a.txt", 0)) << Lines();
}

}  // namespace
}  // namespace quillbox::protocol
