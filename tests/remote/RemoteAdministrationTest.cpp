// The remote tool's actions against a scripted server: the requests they send, the status line
// they leave, and the files they leave behind in the tool's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/zip/TransferContainer.h"
#include "remote/RemoteAdministration.h"
#include "support/FakeServer.h"
#include "support/TempDir.h"

namespace quillbox::remote {
namespace {

namespace fs = std::filesystem;
using protocol::Command;
using Behaviour = test::FakeServer::Behaviour;

constexpr const char* kKey = "global-key";
constexpr const char* kPassword = "remote secret";

protocol::ClientSessionSettings QuickSettings() {
    protocol::ClientSessionSettings s;
    s.commandTimeoutMs = 400;
    s.downloadTimeoutMs = 400;
    s.restTimeoutMs = 400;
    s.exchangePauseMs = 0;
    s.readyPollCount = 5;
    return s;
}

std::string Text(std::size_t n, char seed) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s.push_back(static_cast<char>(seed + i * 7 % 26));
    }
    return s;
}

class RemoteTest : public ::testing::Test {
  protected:
    RemoteTest() : server(kKey), tool(dir.path(), QuickSettings()) {
        server.SetRemotePassword(kPassword);
        fields = {"127.0.0.1", std::to_string(server.Port()), kKey, kPassword};
    }

    std::vector<std::uint8_t> Commands() const {
        std::vector<std::uint8_t> out;
        for (const auto& r : server.Requests()) {
            out.push_back(r.size() > 2 ? r[2] : 0);
        }
        return out;
    }
    static std::vector<std::uint8_t> Ids(std::initializer_list<Command> cs) {
        std::vector<std::uint8_t> out;
        for (Command c : cs) {
            out.push_back(protocol::Id(c));
        }
        return out;
    }
    // The content of the last upload, unpacked from its transfer container.
    std::string UploadedContent() const {
        const std::string zip = dir.Write("got.zip", server.Uploaded());
        if (!UnpackTransferContainer(zip, dir / "got.dat")) {
            return "<not a transfer container>";
        }
        return dir.Read("got.dat");
    }
    // A port on which nothing listens (a server that was there a moment ago).
    static std::string DeadPort() {
        test::FakeServer gone;
        return std::to_string(gone.Port());
    }

    quillbox::test::TempDir dir;
    test::FakeServer server;
    RemoteAdministration tool;
    RemoteFields fields;
};

TEST_F(RemoteTest, StartsWithWelcome) {
    EXPECT_EQ(tool.StatusLine(), "Welcome");
}

TEST_F(RemoteTest, PingNeedsNoLogin) {
    EXPECT_TRUE(tool.Ping(fields));
    EXPECT_EQ(tool.StatusLine(), "Ping success");
    EXPECT_EQ(Commands(), Ids({Command::Ping}));
    EXPECT_FALSE(tool.Session().IsConnected());
}

TEST_F(RemoteTest, PingFailuresNameTheEngineText) {
    const std::pair<Behaviour, const char*> cases[] = {
        {Behaviour::Silent, "Ping failed: Ping: no answer from server"},
        {Behaviour::CorruptCheck, "Ping failed: Ping: answer from server corrupt"},
        {Behaviour::Refuse, "Ping failed: Ping: payload error"},
    };
    for (const auto& [behaviour, text] : cases) {
        SCOPED_TRACE(text);
        server.Script(Command::Ping, behaviour, 1);
        EXPECT_FALSE(tool.Ping(fields));
        EXPECT_EQ(tool.StatusLine(), text);
    }
}

TEST_F(RemoteTest, NoConnectionSaysWhereAndWhy) {
    const std::string dead = DeadPort();
    const struct {
        std::string port;
        std::string why;
    } cases[] = {
        {dead, "Connection refused"},
        {"", "not a port from 1 to 65535"},
        {"port", "not a port from 1 to 65535"},
        {"70000", "not a port from 1 to 65535"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("port '" + c.port + "'");
        RemoteFields f = fields;
        f.port = c.port;
        const std::string text = "cannot connect to 127.0.0.1:" + c.port + " (" + c.why + ")";
        EXPECT_FALSE(tool.Ping(f));
        EXPECT_EQ(tool.StatusLine(), text);
        ASSERT_TRUE(tool.Ping(fields));
        EXPECT_FALSE(tool.Change(f, kPassword, "new"));
        EXPECT_EQ(tool.StatusLine(), text);
        ASSERT_TRUE(tool.Ping(fields));
        EXPECT_FALSE(tool.UploadXml(f, dir.Write("c.xml", "<x/>"), "c.xml"));
        EXPECT_EQ(tool.StatusLine(), text);
        EXPECT_FALSE(tool.DownloadLogs(f));
        EXPECT_EQ(tool.StatusLine(), text);
    }
}

TEST_F(RemoteTest, NoAnswerToTheLoginSaysWhatTheSilenceMeans) {
    RemoteFields wrongPassword = fields, wrongKey = fields;
    wrongPassword.password = "guess";
    wrongKey.globalKey = "other key";
    for (const RemoteFields& f : {wrongPassword, wrongKey}) {
        ASSERT_TRUE(tool.Ping(fields));
        EXPECT_FALSE(tool.DownloadLogs(f));
        EXPECT_EQ(tool.StatusLine(), RemoteAdministration::kNoAnswerToLogin);
        ASSERT_TRUE(tool.Ping(fields));
        RemoteFields copy = f;
        EXPECT_FALSE(tool.Change(copy, f.password, "new"));
        EXPECT_EQ(tool.StatusLine(), RemoteAdministration::kNoAnswerToLogin);
    }
    // Neither the action proper nor a log-out was sent.
    for (auto id : Commands()) {
        EXPECT_TRUE(id == protocol::Id(Command::Ping) ||
                    id == protocol::Id(Command::GetSessionKey) ||
                    id == protocol::Id(Command::LoginServerRemote))
            << int(id);
    }
    EXPECT_EQ(server.RemotePassword(), kPassword);
}

TEST_F(RemoteTest, RefusedLoginSaysSo) {
    server.Script(Command::LoginServerRemote, Behaviour::Refuse, 1);
    EXPECT_FALSE(tool.DownloadLogs(fields));
    EXPECT_EQ(tool.StatusLine(), "failed to login on server");
}

TEST_F(RemoteTest, ChangeLogsInWithTheOldPassword) {
    RemoteFields f = fields;
    f.password = "whatever was typed";
    EXPECT_TRUE(tool.Change(f, kPassword, "brand new"));
    EXPECT_EQ(tool.StatusLine(), "password changed on server");
    EXPECT_EQ(f.password, kPassword);
    EXPECT_EQ(server.RemotePassword(), "brand new");
    EXPECT_EQ(Commands(), Ids({Command::GetSessionKey, Command::LoginServerRemote,
                               Command::ChangeServerRemotePassword, Command::Logout}));
    EXPECT_FALSE(tool.Session().IsConnected());
    // The next session logs in with the new one.
    f.password = "brand new";
    EXPECT_TRUE(tool.Change(f, "brand new", "third"));
}

TEST_F(RemoteTest, RefusedChangeSaysSo) {
    server.Script(Command::ChangeServerRemotePassword, Behaviour::Refuse, 1);
    RemoteFields f = fields;
    EXPECT_FALSE(tool.Change(f, kPassword, "brand new"));
    EXPECT_EQ(tool.StatusLine(), "failed to change password");
}

TEST_F(RemoteTest, UploadSendsTheFileInBlocksAndCleansUp) {
    // Several blocks of 1,280 bytes, and a last short one.
    const std::string content =
        "<QuillboxServer_Config>" + Text(4000, 'a') + "</QuillboxServer_Config>";
    const std::string path = dir.Write("in/QuillboxServer.xml", content);
    EXPECT_TRUE(tool.UploadXml(fields, path, "QuillboxServer.xml"));
    EXPECT_EQ(tool.StatusLine(), "Config file QuillboxServer.xml transmitted");
    EXPECT_EQ(server.LastConfigFileName(), "QuillboxServer.xml");
    EXPECT_TRUE(server.UploadEnded());
    EXPECT_EQ(UploadedContent(), content);
    EXPECT_FALSE(fs::exists(dir / "XML_Config.zip"));
    const auto ids = Commands();
    ASSERT_GE(ids.size(), 5u);
    EXPECT_EQ(ids[2], protocol::Id(Command::PrepareXMLConfigFile));
    EXPECT_EQ(ids.back(), protocol::Id(Command::Logout));
}

TEST_F(RemoteTest, UploadAfterAFailedUploadSendsTheNewFile) {
    server.Script(Command::TXFileClient2Server, Behaviour::Refuse, 1);
    EXPECT_FALSE(
        tool.UploadXml(fields, dir.Write("a.xml", "<a>" + Text(3000, 'a') + "</a>"), "a.xml"));
    const std::string second = "<b>" + Text(2000, 'b') + "</b>";
    EXPECT_TRUE(tool.UploadXml(fields, dir.Write("b.xml", second), "b.xml"));
    EXPECT_EQ(UploadedContent(), second);
}

TEST_F(RemoteTest, UploadFailures) {
    const std::string path = dir.Write("rights.xml", "<UserRights/>");
    struct Case {
        const char* name;
        std::string path;
        Command scripted;
        Behaviour behaviour;
        const char* status;
    };
    const Case cases[] = {
        {"MissingFile", dir / "missing.xml", Command::Ping, Behaviour::Normal,
         "XML config rights.xml cannot be found"},
        {"PreparationRefused", path, Command::PrepareXMLConfigFile, Behaviour::Refuse,
         "failed to prepare file rights.xml"},
        {"BlockRefused", path, Command::TXFileClient2Server, Behaviour::Refuse, ""},
        {"BlockUnanswered", path, Command::TXFileClient2Server, Behaviour::Silent, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Script(c.scripted, c.behaviour, 1);
        EXPECT_FALSE(tool.UploadXml(fields, c.path, "rights.xml"));
        EXPECT_EQ(tool.StatusLine(), c.status);
        EXPECT_FALSE(fs::exists(dir / "XML_Config.zip"));
        EXPECT_FALSE(tool.Session().IsConnected());
    }
}

TEST_F(RemoteTest, CancelledUploadOnlyCleansUp) {
    dir.Write("XML_Config.zip", "left over");
    tool.UploadCancelled();
    EXPECT_FALSE(fs::exists(dir / "XML_Config.zip"));
    EXPECT_EQ(server.Connections(), 0);
    EXPECT_EQ(tool.StatusLine(), "Welcome");
}

TEST_F(RemoteTest, DownloadKeepsTheArchiveAsItArrives) {
    const std::string first = Text(3000, 'k'), second = Text(1280, 'q');
    server.SetLogsArchive(first);
    server.SetReadyNoCount(2);
    EXPECT_TRUE(tool.DownloadLogs(fields));
    EXPECT_EQ(tool.StatusLine(), "server logs downloaded as 'serverlogs.zip'");
    EXPECT_EQ(dir.Read("serverlogs.zip"), first);
    // The second download replaces the first one.
    server.SetLogsArchive(second);
    EXPECT_TRUE(tool.DownloadLogs(fields));
    EXPECT_EQ(dir.Read("serverlogs.zip"), second);
    EXPECT_EQ(Commands().back(), protocol::Id(Command::Logout));
}

TEST_F(RemoteTest, DownloadIntoAGivenFile) {
    server.SetLogsArchive("archive bytes");
    const std::string target = dir / "out/logs.zip";
    fs::create_directories(dir / "out");
    EXPECT_TRUE(tool.DownloadLogs(fields, target));
    EXPECT_EQ(tool.StatusLine(), "server logs downloaded as '" + target + "'");
    EXPECT_EQ(dir.Read("out/logs.zip"), "archive bytes");
    EXPECT_FALSE(fs::exists(dir / "serverlogs.zip"));
}

// What a front end shows while a file travels: the bytes moved from the start to the end, with
// the whole size only for an upload, whose file is there before it starts.
TEST_F(RemoteTest, TransfersReportTheirProgress) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
    tool.SetTransferProgress(
        [&seen](std::uint64_t moved, std::uint64_t total) { seen.emplace_back(moved, total); });

    server.SetLogsArchive(Text(3000, 'd'));
    ASSERT_TRUE(tool.DownloadLogs(fields));
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front(), std::make_pair(std::uint64_t{0}, std::uint64_t{0}));
    EXPECT_EQ(seen.back(), std::make_pair(std::uint64_t{3000}, std::uint64_t{0}));

    seen.clear();
    const std::string content = "<c>" + Text(5000, 'u') + "</c>";
    ASSERT_TRUE(tool.UploadXml(fields, dir.Write("c.xml", content), "c.xml"));
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front().first, 0u);
    EXPECT_EQ(seen.back(),
              std::make_pair(std::uint64_t{content.size()}, std::uint64_t{content.size()}));
}

TEST_F(RemoteTest, DownloadFailures) {
    server.SetLogsArchive(Text(3000, 'x'));
    struct Case {
        const char* name;
        Command scripted;
        Behaviour behaviour;
        int readyNo;
    };
    const Case cases[] = {
        {"PreparationRefused", Command::PrepareServerLogs, Behaviour::Refuse, 0},
        {"NeverReady", Command::Ping, Behaviour::Normal, 100},
        {"BlockCutShort", Command::FileTX, Behaviour::CutBlockShort, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Script(c.scripted, c.behaviour, 1);
        server.SetReadyNoCount(c.readyNo);
        EXPECT_FALSE(tool.DownloadLogs(fields));
        EXPECT_EQ(tool.StatusLine(), "");
        EXPECT_FALSE(tool.Session().IsConnected());
    }
}

TEST_F(RemoteTest, ActionsFollowEachOtherOnOneSession) {
    server.SetLogsArchive("logs");
    RemoteFields f = fields;
    EXPECT_TRUE(tool.Ping(f));
    EXPECT_TRUE(tool.DownloadLogs(f));
    EXPECT_TRUE(tool.UploadXml(f, dir.Write("a.xml", "<a/>"), "a.xml"));
    EXPECT_TRUE(tool.Change(f, kPassword, "next"));
    EXPECT_TRUE(tool.Ping(f));
    EXPECT_EQ(server.Connections(), 5);
}

TEST(RemoteChecksTest, PasswordEntries) {
    struct Case {
        const char *oldPassword, *newPassword, *repeat, *message;
    };
    const Case cases[] = {
        {"old", "new", "new", ""},
        {"", "new", "new", "Fill in all edit fields!"},
        {"old", "", "", "Fill in all edit fields!"},
        {"old", "new", "", "Fill in all edit fields!"},
        {"old", "new", "New", "New password not correctly repeated!"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            RemoteAdministration::CheckPasswordEntries(c.oldPassword, c.newPassword, c.repeat),
            c.message)
            << c.oldPassword << "/" << c.newPassword << "/" << c.repeat;
    }
}

TEST(RemoteChecksTest, PortText) {
    const std::pair<const char*, int> cases[] = {{"50000", 50000}, {"", 0},
                                                 {" 12ab", 12},    {"abc", 0},
                                                 {"-5", -5},       {"99999999999", 2147483647}};
    for (const auto& [text, port] : cases) {
        EXPECT_EQ(PortNumber(text), port) << text;
    }
}

}  // namespace
}  // namespace quillbox::remote
