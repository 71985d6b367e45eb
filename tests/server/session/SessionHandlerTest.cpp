// The dispatcher and the session commands, driven with real packets on a recorded connection.
#include <gtest/gtest.h>

#include <random>

#include "common/crypto/Credentials.h"
#include "protocol/wire/Payloads.h"
#include "server/session/SessionHandler.h"
#include "server/session/SessionNotices.h"
#include "support/TempDir.h"
#include "tests/server/ServerTestSupport.h"

namespace quillbox::server {
namespace {

using protocol::Bytes;
using protocol::Command;
using protocol::Key;

const Bytes kPing = {0xAA, 0x55, 0x01, 0x02, 0xCC, 0x33, 0x03};
const Bytes kPingAnswer = {0xCC, 0x33, 0x01, 0x02, 0xCC, 0x33, 0x03};
const Bytes kLogout = {0xAA, 0x55, 0x12, 0x02, 0xCC, 0x33, 0x10};
const Bytes kLogoutAnswer = {0xCC, 0x33, 0x12, 0x02, 0xCC, 0x33, 0x10};
const Bytes kLoginDone = {0xCC, 0x33, 0x11, 0x02, 0x55, 0x33, 0x8A};
const Bytes kRemoteDone = {0xCC, 0x33, 0x13, 0x02, 0x55, 0x33, 0x88};
const char* kGlobalKey = "shared-global-key";

std::shared_ptr<ProjectList> MakeProjects() {
    auto list = std::make_shared<ProjectList>();
    for (const char* name : {"Alpha", "Beta"}) {
        auto p = std::make_unique<ServerProject>();
        p->name = name;
        p->rootPath = std::string(".\\Rootfolder\\") + name;
        auto g = std::make_unique<ServerGroup>();
        g->name = "staff";
        p->groups.push_back(std::move(g));
        p->users.push_back(test::User("ann", std::string("pw-") + name, {"staff"}));
        list->Append(std::move(p));
    }
    return list;
}

class SessionHandlerTest : public ::testing::Test {
  protected:
    SessionHandlerTest() : workdir_(dir_.path()), clock_(test::At(2026, 1, 31, 23, 59, 59)) {
        std::filesystem::create_directories(dir_ / "logs");
        std::filesystem::create_directories(dir_ / "Temp");
        projects_ = MakeProjects();
        Attach(true, false);
    }

    void Attach(bool logUserActivity, bool remoteOn) {
        handler_ = std::make_unique<SessionHandler>();
        SessionContext c;
        c.owner = owner_.Target();
        c.log = log_.Target();
        c.projects = projects_;
        c.userActivity = std::make_shared<UserActivityLog>(clock_);
        c.slotNumber = 7;
        c.logUserActivity = logUserActivity;
        c.globalKey = kGlobalKey;
        c.remotePasswordHash = test::StoredForm("remote-pw");
        c.remoteAdministrationOn = remoteOn;
        handler_->Attach(connection_, c);
    }

    // What came back for one Dispatch call, and nothing before it is mixed in.
    std::vector<Bytes> Send(const Bytes& bytes) {
        connection_.sent.clear();
        handler_->Dispatch(bytes);
        return connection_.sent;
    }

    Key GetSessionKey(const std::string& globalKey = kGlobalKey) {
        const Key peerRandom = protocol::RandomKey();
        auto answers = Send(
            protocol::BuildGetSessionKeyRequest(peerRandom, protocol::BootstrapKey(globalKey)));
        EXPECT_EQ(answers.size(), 1u);
        if (answers.size() != 1 || answers[0].size() != 21) {
            return {};
        }
        Key cipher{};
        std::copy_n(answers[0].begin() + 4, 16, cipher.begin());
        return protocol::DecryptKey(cipher, peerRandom);
    }

    Bytes LoginRequest(const Key& key, const std::string& user, const std::string& password,
                       const std::string& project) {
        auto plain = protocol::BuildLogin({user, password, project, "workstation"});
        return *protocol::BuildEncryptedRequest(Command::Login, *plain, key);
    }

    std::string UserLog() { return dir_.Read("logs/Server UserLog 2026_01.log"); }

    quillbox::test::TempDir dir_;
    quillbox::test::ScopedWorkdir workdir_;
    test::FakeClock clock_;
    test::RecordingConnection connection_;
    test::LogQueue log_;
    platform::MessageLoop<SessionNotice> owner_;
    std::shared_ptr<ProjectList> projects_;
    std::unique_ptr<SessionHandler> handler_;
};

TEST_F(SessionHandlerTest, PingIsAnsweredBeforeAnyKeyAndAfterLogout) {
    EXPECT_EQ(Send(kPing), std::vector<Bytes>{kPingAnswer});
    auto lines = log_.Drain();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "Ping handled from IP 127.0.0.9 at Port 4242");
    EXPECT_EQ(lines[0].level, kLogInfo);
    Send(kLogout);
    EXPECT_EQ(Send(kPing), std::vector<Bytes>{kPingAnswer});
}

TEST_F(SessionHandlerTest, CorruptAndUnknownPacketsAreLoggedAndTheConnectionStillServes) {
    struct Bad {
        Bytes bytes;
        const char* text;
    };
    const Bad cases[] = {
        {{0xAB, 0x55, 0x01, 0x02, 0xCC, 0x33, 0x03}, "network handling: corrupt packet"},
        {{0xAA, 0x55, 0x01, 0x02, 0xCC, 0x33, 0x02}, "network handling: corrupt packet"},
        {{0xCC, 0x33, 0x01, 0x02, 0xCC, 0x33, 0x03}, "network handling: corrupt packet"},
        {protocol::Frame(protocol::Kind::Request, 0x02), "network handling: unknown packet"},
        {protocol::Frame(protocol::Kind::Request, 0x7F, Bytes{1, 2, 3}),
         "network handling: unknown packet"},
    };
    for (const Bad& bad : cases) {
        EXPECT_TRUE(Send(bad.bytes).empty()) << bad.text;
        auto lines = log_.Drain();
        ASSERT_EQ(lines.size(), 1u) << bad.text;
        EXPECT_EQ(lines[0].text, bad.text);
        EXPECT_EQ(lines[0].level, kLogWarning);
        EXPECT_EQ(Send(kPing), std::vector<Bytes>{kPingAnswer});
        log_.Drain();
    }
}

// A peer sending garbage cannot fill the logbook: the first warnings of the connection are
// logged, the rest only counted into one line at its end.
TEST_F(SessionHandlerTest, AStreamOfBadRequestsLogsItsFirstWarningsAndACountAtTheEnd) {
    for (int i = 0; i < 40; ++i) {
        EXPECT_TRUE(Send(i % 2 == 0 ? Bytes{0xAB, 0x55, 0x01, 0x02}
                                    : protocol::Frame(protocol::Kind::Request, 0x02))
                        .empty());
    }
    auto lines = log_.Drain();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].text, "network handling: corrupt packet");
    EXPECT_EQ(lines[1].text, "network handling: unknown packet");
    EXPECT_EQ(Send(kPing), std::vector<Bytes>{kPingAnswer});
    log_.Drain();
    handler_->EndOfConnection();
    lines = log_.Drain();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text,
              "network handling: 35 more warnings not logged for the connection from IP "
              "127.0.0.9 at Port 4242");
    EXPECT_EQ(lines[0].level, kLogWarning);
}

TEST_F(SessionHandlerTest, RequestsThatBreakTheirRulesAreDroppedSilently) {
    const Key key = GetSessionKey();
    log_.Drain();
    const Bytes folderFile = *protocol::BuildFolderFile({"RootFolder", "a.txt"});
    const Bytes cases[] = {
        // user commands without login
        *protocol::BuildEncryptedRequest(Command::PrepareReceiveFile, folderFile, key),
        protocol::BuildRequest(Command::PrepareXMLFile),
        protocol::BuildRequest(Command::ScanResultChanged),
        *protocol::BuildEncryptedRequest(Command::DeleteServerFile, folderFile, key),
        protocol::BuildRequest(Command::FileTX),
        // remote-tool commands without remote login
        protocol::BuildRequest(Command::PrepareServerLogs),
        // length rules
        protocol::BuildRequest(Command::FileReadyForTX, Bytes{0x00}),
        protocol::BuildRequest(Command::Ping, Bytes{0xCC, 0x34}),
        protocol::BuildRequest(Command::Ping),
        protocol::BuildRequest(Command::Logout, Bytes{0xCC}),
        protocol::BuildRequest(Command::GetSessionKey, Bytes(15, 1)),
        protocol::BuildRequest(Command::Login),
        protocol::BuildRequest(Command::LoginServerRemote),
    };
    for (const Bytes& request : cases) {
        EXPECT_TRUE(Send(request).empty()) << int(request[2]);
    }
    EXPECT_TRUE(log_.Drain().empty());
}

TEST_F(SessionHandlerTest, FileReadyForTXRightAfterConnectingAnswersNo) {
    EXPECT_EQ(Send(protocol::BuildRequest(Command::FileReadyForTX)),
              (std::vector<Bytes>{{0xCC, 0x33, 0x30, 0x01, 0xCC, 0x02}}));
    EXPECT_TRUE(log_.Drain().empty());
}

TEST_F(SessionHandlerTest, SplitRequestIsServedOnceComplete) {
    EXPECT_TRUE(Send(Bytes(kPing.begin(), kPing.begin() + 3)).empty());
    EXPECT_TRUE(Send(Bytes(kPing.begin() + 3, kPing.begin() + 5)).empty());
    EXPECT_EQ(Send(Bytes(kPing.begin() + 5, kPing.end())), std::vector<Bytes>{kPingAnswer});
}

TEST_F(SessionHandlerTest, SeveralRequestsInOneReadAreAllServed) {
    Bytes two = kPing;
    two.insert(two.end(), kLogout.begin(), kLogout.end());
    two.insert(two.end(), kPing.begin(), kPing.begin() + 2);  // and the start of a third
    EXPECT_EQ(Send(two), (std::vector<Bytes>{kPingAnswer, kLogoutAnswer}));
    EXPECT_EQ(Send(Bytes(kPing.begin() + 2, kPing.end())), std::vector<Bytes>{kPingAnswer});
}

TEST_F(SessionHandlerTest, TwoSessionsGetDifferentKeys) {
    const Key first = GetSessionKey();
    const Key second = GetSessionKey();
    EXPECT_NE(first, second);
    auto lines = log_.Drain();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "GetSessionKey handled from IP 127.0.0.9 at Port 4242");
}

TEST_F(SessionHandlerTest, LoginWithTheRightCredentialsIsDoneAndLogged) {
    const Key key = GetSessionKey();
    log_.Drain();
    EXPECT_EQ(Send(LoginRequest(key, "ann", "pw-Beta", "Beta")), std::vector<Bytes>{kLoginDone});
    EXPECT_TRUE(handler_->UserLoggedIn());
    const std::string text = "User ann logged in on project Beta from IP 127.0.0.9 at Port 4242";
    auto lines = log_.Drain();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, text);
    EXPECT_EQ(UserLog(), "31.01.26 23:59:59: " + text + "\r\n");
    // Now the user commands act: the scan-result flag of this user is answered.
    projects_->At(1).users[0]->scanResultChanged = true;
    EXPECT_EQ(Send(protocol::BuildRequest(Command::ScanResultChanged)),
              (std::vector<Bytes>{{0xCC, 0x33, 0x21, 0x01, 0xAA, 0x75}}));
}

TEST_F(SessionHandlerTest, RefusedLoginsGetNoAnswerButAWarning) {
    struct Refused {
        const char* why;
        std::string globalKey, user, password, project;
        const char* logged;  // empty: the request cannot be read at all
    };
    const Refused cases[] = {
        {"wrong global key", "other-key", "ann", "pw-Alpha", "Alpha", ""},
        {"project in other letter case", kGlobalKey, "ann", "pw-Alpha", "alpha",
         "Login refused for user 'ann' on project 'alpha' (no such project)"},
        {"wrong password", kGlobalKey, "ann", "pw-Beta", "Alpha",
         "Login refused for user 'ann' on project 'Alpha' (wrong password)"},
        {"user in other letter case", kGlobalKey, "Ann", "pw-Alpha", "Alpha",
         "Login refused for user 'Ann' on project 'Alpha' (no such user)"},
        {"unknown project", kGlobalKey, "ann", "pw-Alpha", "Gamma",
         "Login refused for user 'ann' on project 'Gamma' (no such project)"},
        {"control characters in the name", kGlobalKey, "a\nb\x1b", "pw", "Alpha",
         "Login refused for user 'a?b?' on project 'Alpha' (no such user)"},
    };
    for (const Refused& r : cases) {
        // Each on a connection of its own: one connection's warnings are logged only so often.
        Attach(true, false);
        const Key key = GetSessionKey(r.globalKey);
        log_.Drain();
        EXPECT_TRUE(Send(LoginRequest(key, r.user, r.password, r.project)).empty()) << r.why;
        EXPECT_FALSE(handler_->UserLoggedIn()) << r.why;
        const auto lines = log_.Drain();
        ASSERT_EQ(lines.size(), 1u) << r.why;
        EXPECT_EQ(lines[0].level, kLogWarning) << r.why;
        // A wrong key garbles the whole request; what it reads as is the peer's business.
        EXPECT_NE(lines[0].text.find(*r.logged ? r.logged : "Login refused"), std::string::npos)
            << r.why << ": " << lines[0].text;
        EXPECT_NE(lines[0].text.find(" from IP 127.0.0.9 at Port 4242"), std::string::npos)
            << lines[0].text;
    }
    EXPECT_EQ(UserLog(), "");
}

TEST_F(SessionHandlerTest, LoginWhoseLengthsPointBeyondThePayloadIsRefused) {
    const Key key = GetSessionKey();
    // A valid login first, so that the refused one must also clear it.
    ASSERT_EQ(Send(LoginRequest(key, "ann", "pw-Alpha", "Alpha")).size(), 1u);
    Bytes plain = *protocol::BuildLogin({"ann", "pw-Alpha", "Alpha", "ws"});
    plain[3] = 200;  // client name far beyond the 32 decrypted bytes
    EXPECT_TRUE(Send(*protocol::BuildEncryptedRequest(Command::Login, plain, key)).empty());
    EXPECT_FALSE(handler_->UserLoggedIn());
}

TEST_F(SessionHandlerTest, RemoteLoginNeedsTheSwitchAndThePassword) {
    auto remote = [&](const Key& key, const std::string& pw) {
        return *protocol::BuildEncryptedRequest(Command::LoginServerRemote,
                                                *protocol::BuildRemoteLogin({pw}), key);
    };
    Key key = GetSessionKey();
    EXPECT_TRUE(Send(remote(key, "remote-pw")).empty());  // ActivateRemote false
    EXPECT_FALSE(handler_->RemoteLoggedIn());

    Attach(true, true);
    key = GetSessionKey();
    log_.Drain();
    EXPECT_TRUE(Send(remote(key, "wrong")).empty());
    EXPECT_TRUE(Send(remote(key, "")).empty());
    EXPECT_EQ(Send(remote(key, "remote-pw")), std::vector<Bytes>{kRemoteDone});
    EXPECT_TRUE(handler_->RemoteLoggedIn());
    auto lines = log_.Drain();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text,
              "Remote login refused (wrong password) from IP 127.0.0.9 at Port 4242");
    EXPECT_EQ(lines[0].level, kLogWarning);
    EXPECT_EQ(lines[1].text,
              "Remote login refused, the request cannot be read, from IP 127.0.0.9 at Port 4242");
    EXPECT_EQ(lines[2].text, "remote server logged in");

    EXPECT_EQ(Send(kLogout), std::vector<Bytes>{kLogoutAnswer});
    EXPECT_FALSE(handler_->RemoteLoggedIn());
    EXPECT_NE(UserLog().find(": Server remote tool logged out from IP 127.0.0.9 at Port 4242\r\n"),
              std::string::npos);
}

TEST_F(SessionHandlerTest, LogoutWithoutLoginWritesAnEmptyText) {
    EXPECT_EQ(Send(kLogout), std::vector<Bytes>{kLogoutAnswer});
    EXPECT_EQ(UserLog(), "31.01.26 23:59:59: \r\n");
}

TEST_F(SessionHandlerTest, LogoutAfterChangesAsksTheCoreToScanTheProject) {
    const Key key = GetSessionKey();
    ASSERT_EQ(Send(LoginRequest(key, "ann", "pw-Alpha", "Alpha")).size(), 1u);
    projects_->At(0).filesChanged = true;
    EXPECT_EQ(Send(kLogout), std::vector<Bytes>{kLogoutAnswer});
    EXPECT_FALSE(handler_->UserLoggedIn());
    std::optional<SessionNotice> m = owner_.Take(0);
    ASSERT_TRUE(m);
    ASSERT_TRUE(std::holds_alternative<ProjectChanged>(*m));
    EXPECT_EQ(std::get<ProjectChanged>(*m).projectName, projects_->At(0).name);
    // The old session key is gone: an encrypted login with it decrypts to garbage.
    EXPECT_TRUE(Send(LoginRequest(key, "ann", "pw-Alpha", "Alpha")).empty());
}

TEST_F(SessionHandlerTest, EndOfConnectionWhileLoggedInWritesTheLogoutLineOnlyToTheUserLog) {
    const Key key = GetSessionKey();
    ASSERT_EQ(Send(LoginRequest(key, "ann", "pw-Alpha", "Alpha")).size(), 1u);
    dir_.Write("Temp/serverlogs.zip", "zip");
    log_.Drain();
    handler_->EndOfConnection();
    EXPECT_FALSE(handler_->UserLoggedIn());
    EXPECT_TRUE(log_.Drain().empty());
    EXPECT_NE(
        UserLog().find(": User ann logged out on project Alpha from IP 127.0.0.9 at Port 4242\r\n"),
        std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Temp/serverlogs.zip"));
}

TEST_F(SessionHandlerTest, WithoutLogUserActivityNoFileIsCreated) {
    Attach(false, false);
    const Key key = GetSessionKey();
    ASSERT_EQ(Send(LoginRequest(key, "ann", "pw-Alpha", "Alpha")).size(), 1u);
    Send(kLogout);
    handler_->EndOfConnection();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "logs/Server UserLog 2026_01.log"));
}

TEST_F(SessionHandlerTest, SeededRandomByteStreamsNeverCrashTheDispatcher) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        std::mt19937 rng(seed);
        Attach(false, seed % 2 == 0);
        for (int chunk = 0; chunk < 20; ++chunk) {
            Bytes bytes(rng() % 300);
            for (auto& b : bytes) {
                b = static_cast<std::uint8_t>(rng());
            }
            // Valid starts now and then, so that the deeper handlers see garbage too.
            if (bytes.size() > 4 && rng() % 2 == 0) {
                bytes[0] = 0xAA;
                bytes[1] = 0x55;
                bytes[2] = static_cast<std::uint8_t>(
                    std::vector<int>{0x01, 0x10, 0x11, 0x12, 0x13, 0x30, 0x33}[rng() % 7]);
                std::uint8_t len =
                    static_cast<std::uint8_t>(bytes.size() - 5 < 255 ? bytes.size() - 5 : 255);
                bytes[3] = len;
                bytes.resize(5u + len);
                bytes[4u + len] = protocol::CheckByte(std::span(bytes).first(4u + len));
            }
            handler_->Dispatch(bytes);
        }
        handler_->EndOfConnection();
    }
    log_.Drain();
}

}  // namespace
}  // namespace quillbox::server
