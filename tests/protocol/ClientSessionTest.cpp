#include "protocol/ClientSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/log/LogEntry.h"
#include "common/zip/TransferContainer.h"
#include "platform/FileSystem.h"
#include "protocol/ClientExchange.h"
#include "protocol/ClientMessages.h"
#include "protocol/ClientReporter.h"
#include "protocol/StatusReporter.h"
#include "support/FakeServer.h"
#include "support/TempDir.h"

namespace quillbox::protocol {
namespace {

using test::FakeServer;
using Behaviour = FakeServer::Behaviour;

constexpr char kGlobalKey[] = "The global key";
constexpr char kProject[] = "Proj";
constexpr char kUser[] = "bob";
constexpr char kPassword[] = "secret";

// What the session posted to the log window and to the main dialog.
struct Posted {
    std::vector<LogEntry> logs;
    std::vector<std::string> userLines;
    std::vector<std::string> balloons;
    std::vector<std::uint64_t> renewals;         // the sessions that asked, by number
    std::vector<std::uint64_t> passwordChanges;  // the projects told, by number
    std::vector<std::string> filesReceived;

    std::vector<std::string> Texts(std::int32_t level) const {
        std::vector<std::string> out;
        for (const LogEntry& e : logs) {
            if (e.level == level) {
                out.push_back(e.text);
            }
        }
        return out;
    }
};

class ClientSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server_.AddUser(kProject, kUser, kPassword);
        platform::fs::CreateFolderPath(dir_ / "Temp");
        platform::fs::CreateFolderPath(dir_ / "root");
    }

    ClientSessionSettings Settings() const {
        ClientSessionSettings s;
        s.serverAddress = "127.0.0.1";
        s.serverPort = server_.Port();
        s.globalKey = kGlobalKey;
        s.localRoot = dir_ / "root";
        s.tempFolder = dir_ / "Temp";
        s.exchangePauseMs = 0;
        s.commandTimeoutMs = 300;
        s.downloadTimeoutMs = 300;
        s.restTimeoutMs = 200;
        s.shuttingDown = &shuttingDown_;
        return s;
    }

    std::unique_ptr<ClientSession> MakeSession(ClientSessionSettings s) {
        auto reporter = std::make_unique<ClientReporter>(LogTarget(logLoop_.Target()),
                                                         dialogLoop_.Target(), kOrigin);
        return std::make_unique<ClientSession>(std::move(s), std::move(reporter));
    }

    std::unique_ptr<ClientSession> LoggedIn(ClientSessionSettings s) {
        auto session = MakeSession(std::move(s));
        EXPECT_TRUE(session->ConnectAndLogin(kProject, kUser, kPassword, "PC1"));
        Drain();
        return session;
    }
    std::unique_ptr<ClientSession> LoggedIn() { return LoggedIn(Settings()); }

    // The wire steps alone, logged in, for checks of the bytes that travel.
    std::unique_ptr<ClientExchange> LoggedInExchange() {
        auto reporter = std::make_unique<ClientReporter>(LogTarget(logLoop_.Target()),
                                                         dialogLoop_.Target(), kOrigin);
        auto exchange = std::make_unique<ClientExchange>(Settings(), std::move(reporter));
        EXPECT_TRUE(exchange->ConnectAndLogin(kProject, kUser, kPassword, "PC1"));
        Drain();
        return exchange;
    }

    // Names of the files left in a folder.
    std::vector<std::string> FilesIn(const std::string& rel) const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_ / rel)) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    Posted Drain() {
        Posted p;
        while (std::optional<LogMessage> m = logLoop_.Take(0)) {
            if (const LogEntry* e = std::get_if<LogEntry>(&*m)) {
                p.logs.push_back(*e);
            } else if (const auto* u = std::get_if<UserActivityEntry>(&*m)) {
                p.userLines.push_back(u->text);
            }
        }
        while (std::optional<ClientNotice> m = dialogLoop_.Take(0)) {
            if (const auto* n = std::get_if<ErrorNotice>(&*m)) {
                p.balloons.push_back(n->text);
            } else if (const auto* f = std::get_if<FilesReceived>(&*m)) {
                p.filesReceived.push_back(f->text);
            } else if (const auto* r = std::get_if<RenewSession>(&*m)) {
                p.renewals.push_back(r->from.session);
            } else if (const auto* c = std::get_if<PasswordChanged>(&*m)) {
                p.passwordChanges.push_back(c->from.project);
            }
        }
        return p;
    }

    // A transfer container holding the content, as the server packs it.
    std::string Container(const std::string& content) {
        const std::string source = dir_.Write("pack/source.bin", content);
        const std::string archive = dir_ / "pack/archive.zip";
        EXPECT_TRUE(PackTransferContainer(archive, source));
        return dir_.Read("pack/archive.zip");
    }

    test::TempDir dir_;
    FakeServer server_{kGlobalKey};
    static constexpr SessionOrigin kOrigin{3, 7};
    platform::MessageLoop<LogMessage> logLoop_;
    platform::MessageLoop<ClientNotice> dialogLoop_;
    std::atomic<bool> shuttingDown_{false};
};

TEST_F(ClientSessionTest, SessionFromLoginToLogout) {
    auto session = MakeSession(Settings());
    const Key initialKey = session->SessionKey();
    ASSERT_TRUE(session->ConnectAndLogin(kProject, kUser, kPassword, "PC1"));
    EXPECT_TRUE(session->IsConnected());
    EXPECT_TRUE(session->IsLoggedIn());
    EXPECT_NE(session->SessionKey(), initialKey);
    Posted p = Drain();
    EXPECT_EQ(p.Texts(kLogInfo), std::vector<std::string>{"Network: logged in for project Proj"});
    EXPECT_EQ(p.logs.size(), 1u);

    const std::vector<Bytes> sent = server_.Requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].size(), 21u);
    EXPECT_EQ(sent[0][2], 0x10);
    EXPECT_EQ(sent[1][2], 0x11);
    EXPECT_EQ(sent[1].size(), 5u + sent[1][3]);

    const Key sessionKey = session->SessionKey();
    EXPECT_TRUE(session->Logout());
    EXPECT_FALSE(session->IsConnected());
    EXPECT_FALSE(session->IsLoggedIn());
    EXPECT_FALSE(session->Connection().IsCreated());
    EXPECT_NE(session->SessionKey(), sessionKey);
    p = Drain();
    EXPECT_EQ(p.Texts(kLogInfo), std::vector<std::string>{"Network: logged out"});
    EXPECT_EQ(p.renewals, std::vector<std::uint64_t>{kOrigin.session});
    EXPECT_EQ(server_.Requests().back(), (Bytes{0xAA, 0x55, 0x12, 0x02, 0xCC, 0x33, 0x10}));
}

TEST_F(ClientSessionTest, WrongLogoutAnswerIsAnErrorAndStillRenews) {
    auto session = LoggedIn();
    server_.Script(Command::Logout, Behaviour::Refuse, 1);
    EXPECT_FALSE(session->Logout());
    EXPECT_FALSE(session->IsConnected());
    Posted p = Drain();
    EXPECT_EQ(p.Texts(kLogError), std::vector<std::string>{"Network: log out failed"});
    EXPECT_EQ(p.balloons, std::vector<std::string>{"Network: log out failed"});
    EXPECT_EQ(p.renewals, std::vector<std::uint64_t>{kOrigin.session});
}

TEST_F(ClientSessionTest, ServerThatNeverAnswers) {
    ClientSessionSettings s = Settings();
    s.commandTimeoutMs = 5000;  // the real time-out
    auto session = LoggedIn(s);
    server_.Script(Command::PrepareXMLFile, Behaviour::Silent);
    EXPECT_FALSE(session->FetchServerResult(dir_ / "Temp/transfer.dat"));
    Posted p = Drain();
    ASSERT_EQ(p.logs.size(), 1u);
    EXPECT_EQ(p.logs[0].level, kLogWarning);
    EXPECT_EQ(p.logs[0].text, "Network: no answer from server for command PrepareXMLFile");
    EXPECT_TRUE(p.balloons.empty());
}

TEST_F(ClientSessionTest, BrokenAnswersAreRejected) {
    struct Case {
        Behaviour behaviour;
        const char* warning;
    } cases[] = {
        {Behaviour::WrongCommand,
         "Network: answer from server for command PrepareXMLFile contains wrong command ID"},
        {Behaviour::CorruptCheck, "Network: answer from server for command PrepareXMLFile corrupt"},
    };
    server_.SetXmlArchive(Container("<Scanresult/>"));
    const std::string target = dir_ / "Temp/transfer.dat";
    for (const Case& c : cases) {
        auto session = LoggedIn();
        server_.Script(Command::PrepareXMLFile, c.behaviour, 1);
        EXPECT_FALSE(session->FetchServerResult(target));
        Posted p = Drain();
        EXPECT_EQ(p.Texts(kLogWarning), std::vector<std::string>{c.warning});
        EXPECT_EQ(p.logs.size(), 1u);
        EXPECT_TRUE(p.balloons.empty());
        // The next, regular answer is taken again.
        EXPECT_TRUE(session->FetchServerResult(target));
        EXPECT_EQ(Drain().Texts(kLogInfo),
                  (std::vector<std::string>{"Network: preparing server XML result file",
                                            "Network: file received for project Proj"}));
    }
}

TEST_F(ClientSessionTest, CutDataBlockLeavesTheLocalFileAlone) {
    const std::string target = dir_.Write("root/Docs/a.txt", "old content");
    server_.SetFileArchive("Docs", "a.txt", Container(std::string(3000, 'n')));
    auto session = LoggedIn();
    server_.Script(Command::FileTX, Behaviour::CutBlockShort, 1);
    EXPECT_FALSE(session->DownloadFile("Docs", "a.txt", 0));
    EXPECT_EQ(dir_.Read("root/Docs/a.txt"), "old content");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Temp/transfer.dat"));
    Posted p = Drain();
    EXPECT_TRUE(p.Texts(kLogError).empty());
    for (const LogEntry& e : p.logs) {
        EXPECT_NE(e.text, "Network: file received for project Proj");
    }
    EXPECT_TRUE(p.userLines.empty());
    EXPECT_TRUE(std::filesystem::directory_iterator(dir_ / "root/Docs") !=
                std::filesystem::directory_iterator());
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir_ / "root/Docs")) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);  // no temporary left beside the target
}

// A server preparing a large container answers "not ready" as long as it takes; the session
// keeps asking, quietly and with pauses, unless told how often it may.
TEST_F(ClientSessionTest, NotReadyAnswersAreWaitedThrough) {
    server_.SetXmlArchive(Container("<Scanresult/>"));
    auto session = LoggedIn();
    server_.SetReadyNoCount(40);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(session->FetchServerResult(dir_ / "Temp/transfer.dat"));
    EXPECT_EQ(server_.RequestsOf(Command::FileReadyForTX).size(), 41u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40 * 20));
    EXPECT_EQ(Drain().Texts(kLogWarning), std::vector<std::string>{});
    session->Logout();  // the fake server serves one connection at a time

    ClientSessionSettings limited = Settings();
    limited.readyPollCount = 5;
    auto patient = LoggedIn(limited);
    server_.SetReadyNoCount(5);
    EXPECT_FALSE(patient->FetchServerResult(dir_ / "Temp/other.dat"));
    EXPECT_EQ(Drain().Texts(kLogWarning), std::vector<std::string>{});
}

// A server that never gets ready holds the job only as long as the size can explain: the
// listing for the base time, a file for the base time plus what the listed total size takes;
// then the job fails naming what and why, and the connection carries the next one.
TEST_F(ClientSessionTest, ReadinessIsWaitedForOnlyAsLongAsTheSizeCanExplain) {
    ClientSessionSettings s = Settings();
    s.readyBaseMs = 300;
    s.readyBytesPerSecond = 1000;
    server_.SetXmlArchive(Container("<Scanresult><TotalSize>1000</TotalSize></Scanresult>"));
    server_.SetFileArchive("RootFolder", "a.txt", Container("a"));
    auto session = LoggedIn(s);
    server_.SetReadyNoCount(1'000'000);
    EXPECT_FALSE(session->FetchServerResult(dir_ / "Temp/transfer.dat"));
    EXPECT_EQ(session->LastFailure(),
              "Network: the listing of project Proj was not ready on the server within 1 s");
    server_.SetReadyNoCount(0);
    ASSERT_TRUE(session->FetchServerResult(dir_ / "Temp/transfer.dat"));

    server_.SetReadyNoCount(1'000'000);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(session->DownloadFile("RootFolder", "a.txt", 0));
    // 300 ms and the 1000 listed bytes at 1000 a second.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1300));
    EXPECT_EQ(session->LastFailure(),
              "Network: file RootFolder\\a.txt was not ready on the server within 2 s");
    EXPECT_FALSE(session->ConnectionLost());
    server_.SetReadyNoCount(0);
    EXPECT_TRUE(session->DownloadFile("RootFolder", "a.txt", 0));
    EXPECT_EQ(dir_.Read("root/a.txt"), "a");
}

TEST_F(ClientSessionTest, ShutdownEndsTheWaitForAPreparedDownload) {
    server_.SetFileArchive("RootFolder", "big.bin", Container("content"));
    auto session = LoggedIn();
    server_.SetReadyNoCount(1'000'000);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        shuttingDown_ = true;
    });
    EXPECT_FALSE(session->DownloadFile("RootFolder", "big.bin", 0));
    stopper.join();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "root/big.bin"));
}

// The archive is saved as it came (the remote tool's log download).
TEST_F(ClientSessionTest, ArchiveOf1281BytesTakesThreeFileTxAnswers) {
    std::string archive(1281, '\0');
    for (std::size_t i = 0; i < archive.size(); ++i) {
        archive[i] = static_cast<char>(i * 31 + 7);
    }
    server_.SetRemotePassword("admin");
    server_.SetLogsArchive(archive);
    auto session = std::make_unique<ClientSession>(Settings(), std::make_unique<StatusReporter>(),
                                                   SessionPolicy::Remote());
    ASSERT_TRUE(session->Connect());
    ASSERT_TRUE(session->LoginRemote("admin"));
    ASSERT_TRUE(session->DownloadServerLogs(dir_ / "Temp/fetched.zip"));
    EXPECT_EQ(server_.RequestsOf(Command::FileTX).size(), 3u);
    EXPECT_EQ(dir_.Read("Temp/fetched.zip"), archive);
    EXPECT_EQ(FilesIn("Temp"), std::vector<std::string>{"fetched.zip"});
}

TEST_F(ClientSessionTest, TheServersResultReplacesTheTargetOnlyWhenWhole) {
    dir_.Write("Temp/transfer.dat", "stale");
    server_.SetXmlArchive(Container("<Scanresult/>"));
    auto session = LoggedIn();
    ASSERT_TRUE(session->FetchServerResult(dir_ / "Temp/transfer.dat"));
    EXPECT_EQ(dir_.Read("Temp/transfer.dat"), "<Scanresult/>");
    EXPECT_EQ(Drain().Texts(kLogInfo),
              (std::vector<std::string>{"Network: preparing server XML result file",
                                        "Network: file received for project Proj"}));
    // Cut short, the previous result stays, and nothing is left beside it.
    server_.Script(Command::FileTX, Behaviour::CutBlockShort, 1);
    dir_.Write("Temp/transfer.dat", "previous");
    EXPECT_FALSE(session->FetchServerResult(dir_ / "Temp/transfer.dat"));
    EXPECT_EQ(dir_.Read("Temp/transfer.dat"), "previous");
    EXPECT_EQ(FilesIn("Temp"), std::vector<std::string>{"transfer.dat"});
}

TEST_F(ClientSessionTest, DownloadReplacesTheFileAndSetsItsTime) {
    dir_.Write("root/Docs/Sub/report.txt", "old");
    const std::string content(5000, 'x');
    server_.SetFileArchive("Docs\\Sub", "report.txt", Container(content));
    server_.SetFileArchive("RootFolder", "top.txt", Container("top"));
    auto session = LoggedIn();
    const std::uint64_t time = 133000000000000000ULL;  // a file time in 2022
    ASSERT_TRUE(session->DownloadFile("Docs\\Sub", "report.txt", time));
    EXPECT_EQ(dir_.Read("root/Docs/Sub/report.txt"), content);
    EXPECT_EQ(platform::fs::GetLastWriteTime(dir_ / "root/Docs/Sub/report.txt"), time);
    Posted p = Drain();
    EXPECT_EQ(p.Texts(kLogInfo),
              (std::vector<std::string>{"Network: prepared file Docs\\Sub\\report.txt",
                                        "Network: file received for project Proj"}));
    EXPECT_EQ(p.userLines, std::vector<std::string>{
                               "Project Proj: updated file Docs\\Sub\\report.txt from server"});
    EXPECT_EQ(p.filesReceived, std::vector<std::string>{"New / Updated files received"});

    const std::uint64_t late = 30'000'000ULL << 32;  // beyond the low 32 bits
    ASSERT_TRUE(session->DownloadFile("RootFolder", "top.txt", late));
    EXPECT_EQ(dir_.Read("root/top.txt"), "top");
    EXPECT_EQ(platform::fs::GetLastWriteTime(dir_ / "root/top.txt"), late);
    EXPECT_EQ(FilesIn("root"), (std::vector<std::string>{"Docs", "top.txt"}));
}

TEST_F(ClientSessionTest, DownloadRefusesNamesLeavingTheRootWithoutSending) {
    std::filesystem::create_directory_symlink(dir_.path(), dir_ / "root/link");
    auto session = LoggedIn();
    const std::size_t before = server_.Requests().size();
    const std::pair<const char*, const char*> bad[] = {
        {"..", "a.txt"},      {"Docs\\..\\..", "a.txt"},
        {"\\etc", "passwd"},  {"\\\\host\\share", "f"},
        {"C:\\Windows", "f"}, {"Docs", "..\\x"},
        {"Docs", "a/b"},      {"Docs/..", "x"},
        {"", "a.txt"},        {"Docs", ""},
        {"Docs\\\\Sub", "a"}, {".", "a"},
        {"link", "a.txt"},    {"link\\Sub", "a.txt"},
    };
    for (auto [folder, file] : bad) {
        EXPECT_FALSE(session->DownloadFile(folder, file, 0)) << folder << " " << file;
    }
    EXPECT_EQ(server_.Requests().size(), before);
    EXPECT_TRUE(Drain().logs.empty());
}

TEST_F(ClientSessionTest, UploadOf1280BytesIsOneBlockThenTheEnd) {
    auto exchange = LoggedInExchange();
    ASSERT_TRUE(exchange->PrepareTransmitFile("RootFolder", "f.bin", (2ULL << 32) | 1, 1280));
    const std::vector<std::uint8_t> archive(1280, 'A');
    EXPECT_EQ(exchange->TXFileClient2Server(archive), ClientExchange::BlockOutcome::Done);
    EXPECT_EQ(exchange->TXFileClient2Server({}), ClientExchange::BlockOutcome::Done);
    auto blocks = server_.RequestsOf(Command::TXFileClient2Server);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].size(), 1290u);
    EXPECT_EQ(blocks[0][4], 0x05);  // C = 1280
    EXPECT_EQ(blocks[0][5], 0x00);
    EXPECT_EQ(blocks[1], (Bytes{0xAA, 0x55, 0x33, 0x00, 0xCC}));
    EXPECT_EQ(server_.Uploaded(), std::string(1280, 'A'));
    EXPECT_TRUE(server_.UploadEnded());
    auto transmit = server_.LastTransmit();
    ASSERT_TRUE(transmit);
    EXPECT_EQ(transmit->lastWriteTime, (2ULL << 32) | 1);
    EXPECT_EQ(transmit->size, 1280u);
    EXPECT_EQ(Drain().Texts(kLogInfo),
              std::vector<std::string>{"Network: project Proj, file prepared: RootFolder\\f.bin"});
}

TEST_F(ClientSessionTest, UploadFileCarriesTheFileAsAContainer) {
    const std::string content(4000, 'q');
    dir_.Write("root/Docs/up.txt", content);
    auto session = LoggedIn();
    const std::uint64_t time = 0x01D8A00012345678ULL;
    const std::uint64_t size = 5'000'000'000ULL;  // 64-bit values travel whole
    ASSERT_TRUE(session->UploadFile("Docs", "up.txt", time, size));
    ASSERT_TRUE(server_.UploadEnded());
    EXPECT_EQ(server_.LastTransmit()->lastWriteTime, time);
    EXPECT_EQ(server_.LastTransmit()->size, size);
    const std::string received = dir_.Write("check/received.zip", server_.Uploaded());
    ASSERT_TRUE(UnpackTransferContainer(received, dir_ / "check/out.dat"));
    EXPECT_EQ(dir_.Read("check/out.dat"), content);
    Posted p = Drain();
    EXPECT_EQ(p.Texts(kLogInfo),
              (std::vector<std::string>{
                  "Network: project Proj, file prepared: Docs\\up.txt",
                  "Network: project Proj, transmission of file done : Docs\\up.txt"}));
    EXPECT_EQ(p.userLines,
              std::vector<std::string>{"Project Proj: sent file Docs\\up.txt to server"});
    EXPECT_EQ(FilesIn("Temp"), std::vector<std::string>{});  // packed in memory
}

// A file beyond the memory allowed for a container is deflated a second time while it is sent.
TEST_F(ClientSessionTest, AFileBeyondTheMemoryBudgetIsDeflatedWhileSent) {
    std::string content;
    for (int i = 0; content.size() < 300'000; ++i) {
        content += "row " + std::to_string(i) + "\n";
    }
    dir_.Write("root/big.txt", content);
    ClientSessionSettings s = Settings();
    s.containerMemory = 1000;
    auto session = LoggedIn(s);
    ASSERT_TRUE(session->UploadFile("RootFolder", "big.txt", 5, content.size()));
    const std::string received = dir_.Write("check/big.zip", server_.Uploaded());
    ASSERT_TRUE(UnpackTransferContainer(received, dir_ / "check/big.txt"));
    EXPECT_EQ(dir_.Read("check/big.txt"), content);
}

TEST_F(ClientSessionTest, UploadOfAMissingFileIsNoFailure) {
    auto session = LoggedIn();
    const std::size_t before = server_.Requests().size();
    EXPECT_TRUE(session->UploadFile("Docs", "gone.txt", 0, 0));
    EXPECT_EQ(server_.Requests().size(), before);
    EXPECT_EQ(
        Drain().Texts(kLogWarning),
        std::vector<std::string>{"file Docs\\gone.txt not found, will be not be sent to server"});
}

TEST_F(ClientSessionTest, RefusedBlockIsReportedOnceAndClosesTheUpload) {
    dir_.Write("root/a.txt", std::string(3000, 'z'));
    auto session = LoggedIn();
    server_.Script(Command::TXFileClient2Server, Behaviour::Refuse, 1);
    EXPECT_FALSE(session->UploadFile("RootFolder", "a.txt", 0, 3000));
    Posted p = Drain();
    const std::string text =
        "Network: project Proj, transmission of file failed : RootFolder\\a.txt: the server "
        "could not store it";
    EXPECT_EQ(p.Texts(kLogError), std::vector<std::string>{text});
    EXPECT_EQ(p.balloons, std::vector<std::string>{text});
    // A new upload starts from the new archive's first byte.
    dir_.Write("root/b.txt", "b content");
    ASSERT_TRUE(session->UploadFile("RootFolder", "b.txt", 0, 9));
    const std::string received = dir_.Write("check/b.zip", server_.Uploaded());
    ASSERT_TRUE(UnpackTransferContainer(received, dir_ / "check/b.dat"));
    EXPECT_EQ(dir_.Read("check/b.dat"), "b content");
}

TEST_F(ClientSessionTest, BalloonOncePerFailureKindUntilSuccess) {
    server_.SetFileArchive("RootFolder", "ok.txt", Container("ok"));
    auto session = LoggedIn();
    server_.Script(Command::PrepareReceiveFile, Behaviour::Refuse, 2);
    EXPECT_FALSE(session->DownloadFile("RootFolder", "a.txt", 0));
    EXPECT_FALSE(session->DownloadFile("RootFolder", "b.txt", 0));
    Posted p = Drain();
    EXPECT_EQ(p.Texts(kLogError),
              (std::vector<std::string>{"Network: failed to prepare file RootFolder\\a.txt",
                                        "Network: failed to prepare file RootFolder\\b.txt"}));
    EXPECT_EQ(p.balloons,
              std::vector<std::string>{"Network: failed to prepare file RootFolder\\a.txt"});
    EXPECT_TRUE(session->Announced(ClientSession::Failure::ReceivePreparation));

    EXPECT_TRUE(session->DownloadFile("RootFolder", "ok.txt", 0));
    EXPECT_FALSE(session->Announced(ClientSession::Failure::ReceivePreparation));
    server_.Script(Command::PrepareReceiveFile, Behaviour::Refuse, 1);
    EXPECT_FALSE(session->DownloadFile("RootFolder", "c.txt", 0));
    EXPECT_EQ(Drain().balloons,
              std::vector<std::string>{"Network: failed to prepare file RootFolder\\c.txt"});
}

TEST_F(ClientSessionTest, ConnectAndLoginNeedsAllFourValues) {
    auto session = MakeSession(Settings());
    EXPECT_FALSE(session->ConnectAndLogin(kProject, kUser, "", "PC1"));
    EXPECT_FALSE(session->ConnectAndLogin("", kUser, kPassword, "PC1"));
    EXPECT_FALSE(session->ConnectAndLogin(kProject, kUser, kPassword, ""));
    EXPECT_FALSE(session->IsConnected());
    Posted p = Drain();
    EXPECT_TRUE(p.logs.empty());
    EXPECT_TRUE(p.balloons.empty());
    EXPECT_EQ(server_.Connections(), 0);
    EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(ClientSessionTest, ConnectFailureIsAnnouncedOnce) {
    ClientSessionSettings s = Settings();
    {
        platform::TcpSocket probe;
        ASSERT_TRUE(probe.Listen(0, 1));
        s.serverPort = probe.LocalPort();
    }
    auto session = MakeSession(s);
    EXPECT_FALSE(session->ConnectAndLogin(kProject, kUser, kPassword, "PC1"));
    EXPECT_FALSE(session->ConnectAndLogin(kProject, kUser, kPassword, "PC1"));
    Posted p = Drain();
    const std::string text = "Network: unable to connect to server for project Proj";
    EXPECT_EQ(p.Texts(kLogError), (std::vector<std::string>{text, text}));
    EXPECT_EQ(p.balloons, std::vector<std::string>{text});
    EXPECT_TRUE(p.renewals.empty());
}

TEST_F(ClientSessionTest, RefusedLoginClosesAndAsksForRenewal) {
    auto session = MakeSession(Settings());
    EXPECT_FALSE(session->ConnectAndLogin(kProject, kUser, "wrong", "PC1"));
    EXPECT_FALSE(session->IsConnected());
    Posted p = Drain();
    EXPECT_EQ(p.Texts(kLogWarning),
              std::vector<std::string>{"Network: no answer from server for command Login"});
    const std::string refused =
        std::string("Network: unable to log in for project Proj: ") + kLoginNotAccepted;
    EXPECT_EQ(p.Texts(kLogError), std::vector<std::string>{refused});
    EXPECT_EQ(p.balloons, std::vector<std::string>{refused});
    EXPECT_EQ(p.renewals, std::vector<std::uint64_t>{kOrigin.session});
}

TEST_F(ClientSessionTest, AnotherGlobalKeyCannotLogIn) {
    ClientSessionSettings s = Settings();
    s.globalKey = "not the key";
    auto session = MakeSession(s);
    EXPECT_FALSE(session->ConnectAndLogin(kProject, kUser, kPassword, "PC1"));
    EXPECT_EQ(Drain().Texts(kLogError),
              std::vector<std::string>{std::string("Network: unable to log in for project Proj: ") +
                                       kLoginNotAccepted});
}

TEST_F(ClientSessionTest, SessionKeyAnswerCutShortIsNoAnswer) {
    auto session = MakeSession(Settings());
    server_.Script(Command::GetSessionKey, Behaviour::Refuse, 1);  // a 2-byte status instead
    ClientSessionSettings s = Settings();
    EXPECT_FALSE(session->ConnectAndLogin(kProject, kUser, kPassword, "PC1"));
    Posted p = Drain();
    // Fixed 21 bytes were expected: the 7 that came are no answer.
    EXPECT_EQ(p.Texts(kLogWarning),
              std::vector<std::string>{"Network: no answer from server for command GetSessionKey"});
    EXPECT_EQ(p.Texts(kLogError),
              std::vector<std::string>{"Network: unable to get a session key for project Proj"});
}

TEST_F(ClientSessionTest, PasswordChange) {
    auto session = LoggedIn();
    EXPECT_TRUE(session->ChangeUserPassword(kPassword, "newpw", kUser, kProject));
    EXPECT_EQ(server_.PasswordOf(kProject, kUser), "newpw");
    Posted p = Drain();
    EXPECT_EQ(
        p.Texts(kLogWarning),
        std::vector<std::string>{"Network: project Proj, user bob has changed password on server"});
    EXPECT_EQ(p.passwordChanges, std::vector<std::uint64_t>{kOrigin.project});

    EXPECT_FALSE(session->ChangeUserPassword("wrong", "other", kUser, kProject));
    p = Drain();
    const std::string text =
        "Network: project Proj, user bob: the server refused the new password (the old password "
        "is not the one it holds)";
    EXPECT_EQ(p.Texts(kLogError), std::vector<std::string>{text});
    EXPECT_EQ(p.balloons, std::vector<std::string>{text});
    EXPECT_TRUE(p.passwordChanges.empty());
}

TEST_F(ClientSessionTest, DeleteServerFile) {
    auto session = LoggedIn();
    EXPECT_TRUE(session->DeleteServerFile("Docs", "old.txt"));
    ASSERT_EQ(server_.Deleted().size(), 1u);
    EXPECT_EQ(server_.Deleted()[0].folder, "Docs");
    EXPECT_EQ(server_.Deleted()[0].file, "old.txt");
    EXPECT_EQ(Drain().Texts(kLogInfo),
              std::vector<std::string>{"Network: delete file Docs\\old.txt"});
    server_.Script(Command::DeleteServerFile, Behaviour::Refuse, 1);
    EXPECT_FALSE(session->DeleteServerFile("Docs", "x.txt"));
    EXPECT_EQ(Drain().balloons,
              std::vector<std::string>{"Network: failed to delete file Docs\\x.txt"});
}

TEST_F(ClientSessionTest, OperationsNeedAConnection) {
    auto session = MakeSession(Settings());
    EXPECT_FALSE(session->FetchServerResult(dir_ / "Temp/transfer.dat"));
    EXPECT_FALSE(session->DownloadFile("RootFolder", "a", 0));
    // Neither a missing nor an existing local file makes an upload without a connection pass.
    EXPECT_FALSE(session->UploadFile("RootFolder", "missing.txt", 0, 0));
    dir_.Write("root/present.txt", "x");
    EXPECT_FALSE(session->UploadFile("RootFolder", "present.txt", 0, 1));
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "Temp"));  // nothing packed
    EXPECT_FALSE(session->DeleteServerFile("RootFolder", "a"));
    EXPECT_FALSE(session->ChangeUserPassword("a", "b", "c", "d"));
    EXPECT_FALSE(session->Logout());
    EXPECT_FALSE(session->LoginRemote("x"));
    EXPECT_FALSE(session->UploadConfigFile(dir_ / "root/present.txt", "present.txt"));
    EXPECT_FALSE(session->DownloadServerLogs(dir_ / "Temp/logs.zip"));
    EXPECT_EQ(server_.Connections(), 0);
    EXPECT_TRUE(Drain().logs.empty());
}

TEST_F(ClientSessionTest, ShutdownStopsADownloadBetweenBlocks) {
    dir_.Write("root/big.bin", "old");
    server_.SetFileArchive("RootFolder", "big.bin", Container(std::string(20000, 'b')));
    auto session = LoggedIn();
    shuttingDown_ = true;
    EXPECT_FALSE(session->DownloadFile("RootFolder", "big.bin", 0));
    EXPECT_EQ(dir_.Read("root/big.bin"), "old");
    EXPECT_EQ(server_.RequestsOf(Command::FileTX).size(), 1u);
}

// What an observer heard, copied during the calls.
struct HeardProgress : TransferObserver {
    struct Report {
        TransferProgress::Direction direction;
        std::string name;
        std::uint64_t done, total;
        bool finished;
    };
    std::vector<Report> reports;
    void OnTransferProgress(const TransferProgress& p) override {
        reports.push_back({p.direction, std::string(p.folder) + "\\" + std::string(p.file), p.done,
                           p.total, p.finished});
    }
};

TEST_F(ClientSessionTest, DownloadsAndUploadsReportTheirProgress) {
    std::string content(900'000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>((i * 7919) >> 3);
    }
    server_.SetFileArchive("Docs", "big.bin", Container(content));
    dir_.Write("root/up.bin", content);
    HeardProgress heard;
    auto session = LoggedIn();
    session->SetTransferObserver(&heard);
    ASSERT_TRUE(session->DownloadFile("Docs", "big.bin", 0));
    ASSERT_TRUE(session->UploadFile("RootFolder", "up.bin", 0, content.size()));
    for (auto [direction, name] :
         {std::pair{TransferProgress::Direction::Download, "Docs\\big.bin"},
          std::pair{TransferProgress::Direction::Upload, "RootFolder\\up.bin"}}) {
        std::vector<HeardProgress::Report> of;
        for (const auto& r : heard.reports) {
            if (r.direction == direction) {
                EXPECT_EQ(r.name, name);
                of.push_back(r);
            }
        }
        ASSERT_GE(of.size(), 4u) << name;  // the start, steps on the way, the end
        EXPECT_EQ(of.front().done, 0u);
        for (std::size_t i = 1; i < of.size(); ++i) {
            EXPECT_GE(of[i].done, of[i - 1].done) << name;
        }
        EXPECT_TRUE(of.back().finished);
        EXPECT_EQ(of.back().done, content.size()) << name;
        EXPECT_EQ(of.back().total, content.size()) << name;
    }
}

TEST_F(ClientSessionTest, PingOverAConnectionOfItsOwn) {
    auto session = MakeSession(Settings());
    EXPECT_TRUE(session->Ping());
    EXPECT_FALSE(session->Connection().IsCreated());
    EXPECT_EQ(Drain().Texts(kLogInfo), std::vector<std::string>{"Network Ping: success"});
    EXPECT_EQ(server_.Requests().back(), (Bytes{0xAA, 0x55, 0x01, 0x02, 0xCC, 0x33, 0x03}));

    server_.Script(Command::Ping, Behaviour::Silent, 1);
    EXPECT_FALSE(session->Ping());
    EXPECT_EQ(Drain().Texts(kLogWarning),
              std::vector<std::string>{"Network Ping: no answer from server"});
    server_.Script(Command::Ping, Behaviour::CorruptCheck, 1);
    EXPECT_FALSE(session->Ping());
    EXPECT_EQ(Drain().Texts(kLogWarning),
              std::vector<std::string>{"Network Ping: answer from server corrupt"});
    server_.Script(Command::Ping, Behaviour::Refuse, 1);
    EXPECT_FALSE(session->Ping());
    EXPECT_EQ(Drain().Texts(kLogWarning), std::vector<std::string>{"Network Ping: payload error"});

    ClientSessionSettings s = Settings();
    {
        platform::TcpSocket probe;
        ASSERT_TRUE(probe.Listen(0, 1));
        s.serverPort = probe.LocalPort();
    }
    auto nowhere = MakeSession(s);
    EXPECT_FALSE(nowhere->Ping());
    EXPECT_EQ(Drain().Texts(kLogWarning),
              std::vector<std::string>{"Network Ping: unable to connect to server"});
}

// The remote tool runs the same engine with its own policy and status text.
class RemoteSessionTest : public ClientSessionTest {
  protected:
    std::unique_ptr<ClientSession> MakeRemote() {
        auto reporter = std::make_unique<StatusReporter>();
        status_ = reporter.get();
        return std::make_unique<ClientSession>(Settings(), std::move(reporter),
                                               SessionPolicy::Remote());
    }
    StatusReporter* status_ = nullptr;
};

TEST_F(RemoteSessionTest, UploadAndDownloadOfAnAdministrationSession) {
    server_.SetRemotePassword("admin");
    server_.SetLogsArchive(std::string(2000, 'L'));
    auto session = MakeRemote();
    ASSERT_TRUE(session->Connect());
    ASSERT_TRUE(session->LoginRemote("admin"));

    const std::string config = dir_.Write("conf/QuillboxServer.xml", std::string(1500, 'C'));
    ASSERT_TRUE(session->UploadConfigFile(config, "QuillboxServer.xml"));
    EXPECT_EQ(server_.LastConfigFileName(), "QuillboxServer.xml");
    EXPECT_TRUE(server_.UploadEnded());
    const std::string received = dir_.Write("check/config.zip", server_.Uploaded());
    ASSERT_TRUE(UnpackTransferContainer(received, dir_ / "check/config.xml"));
    EXPECT_EQ(dir_.Read("check/config.xml"), std::string(1500, 'C'));

    ASSERT_TRUE(session->DownloadServerLogs(dir_ / "serverlogs.zip"));
    EXPECT_EQ(dir_.Read("serverlogs.zip"), std::string(2000, 'L'));

    ASSERT_TRUE(session->ChangeServerRemotePassword("admin", "new"));
    EXPECT_EQ(server_.RemotePassword(), "new");

    const Key key = session->SessionKey();
    EXPECT_TRUE(session->Logout());
    EXPECT_TRUE(session->IsConnected());  // the action closes it, not Logout
    EXPECT_TRUE(session->Connection().IsConnected());
    EXPECT_NE(session->SessionKey(), key);
    EXPECT_EQ(status_->Status(), "");  // successes leave no text
    session->CloseConnection();
    EXPECT_FALSE(session->IsConnected());
    // Nothing reached the client's log window or main dialog.
    Posted p = Drain();
    EXPECT_TRUE(p.logs.empty());
    EXPECT_TRUE(p.balloons.empty());
}

TEST_F(RemoteSessionTest, FailuresBecomeTheStatusText) {
    server_.SetRemotePassword("admin");
    auto session = MakeRemote();
    ASSERT_TRUE(session->Connect());
    // A wrong password gets no answer, and a missing answer leaves no text.
    EXPECT_FALSE(session->LoginRemote("wrong"));
    EXPECT_EQ(status_->Status(), "");
    server_.Script(Command::LoginServerRemote, Behaviour::Refuse, 1);
    EXPECT_FALSE(session->LoginRemote("admin"));
    EXPECT_EQ(status_->Status(), "failed to login on server");
    server_.Script(Command::LoginServerRemote, Behaviour::WrongCommand, 1);
    EXPECT_FALSE(session->LoginRemote("admin"));
    EXPECT_EQ(
        status_->Status(),
        "Network: answer from server for command LoginServerRemote contains wrong command ID");
    ASSERT_TRUE(session->LoginRemote("admin"));

    const std::string config = dir_.Write("conf/conf.xml", "<c/>");
    server_.Script(Command::PrepareXMLConfigFile, Behaviour::Refuse, 1);
    EXPECT_FALSE(session->UploadConfigFile(config, "conf.xml"));
    EXPECT_EQ(status_->Status(), "failed to prepare file conf.xml");
    EXPECT_FALSE(session->ChangeServerRemotePassword("not it", "new"));
    EXPECT_EQ(status_->Status(), "failed to change password");

    server_.Script(Command::GetSessionKey, Behaviour::CorruptCheck, 1);
    EXPECT_FALSE(session->LoginRemote("admin"));
    EXPECT_EQ(status_->Status(), "Network: answer from server for command GetSessionKey corrupt");

    EXPECT_TRUE(session->Ping());
    EXPECT_EQ(status_->Status(), "Ping: success");
    EXPECT_TRUE(session->IsConnected());  // a ping over the action's connection keeps it

    // A Logout answered with something else keeps the action's own text.
    status_->SetStatus("password changed on server");
    server_.Script(Command::Logout, Behaviour::Refuse, 1);
    EXPECT_FALSE(session->Logout());
    EXPECT_EQ(status_->Status(), "password changed on server");
    EXPECT_FALSE(session->Announced(ClientSession::Failure::ConnectLogin));
    EXPECT_TRUE(Drain().balloons.empty());
}

}  // namespace
}  // namespace quillbox::protocol
