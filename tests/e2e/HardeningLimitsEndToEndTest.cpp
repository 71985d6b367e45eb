// Limits against hostile peers, with the real server and the real client: names that would
// forge log lines, containers that would inflate without bound in either direction, an
// oversized configuration upload, links in place of a project folder, and who may read what the
// programs write. For each, what the attacker got, and that a well-behaved peer still gets on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "SyncPair.h"
#include "common/zip/TransferContainer.h"
#include "support/FakeServer.h"
#include "support/WirePeer.h"

namespace quillbox {
namespace {

namespace fs = std::filesystem;
using protocol::Bytes;
using protocol::Command;
using protocol::Status;
using test::WirePeer;

constexpr const char* kRemotePassword = "remote-pw";
constexpr const char* kForgedLine = "03.01.27 12:00:00 - Error: FORGED UPLOAD LINE";

// Lines of a log file; a text without line breaks is one line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// Whether a log holds a line that starts with the forged text (a line the attacker wrote) and
// how many lines carry it escaped (by the log's writer, or by the client's scan, which shows the
// bytes of a name that cannot travel).
struct Forgery {
    bool forged = false;
    int escaped = 0;
};
Forgery Inspect(const std::string& log) {
    Forgery f;
    for (const std::string& line : Lines(log)) {
        f.forged = f.forged || line.rfind(kForgedLine, 0) == 0;
        f.escaped += line.find(std::string("\\r\\n") + kForgedLine) != std::string::npos ||
                     line.find(std::string("\\x0d\\x0a") + kForgedLine) != std::string::npos;
    }
    return f;
}

class HardeningLimitsEndToEnd : public test::SyncPairTest {
  protected:
    void SetUp() override {
        SyncPairTest::SetUp();
        // What a shell of a typical account gives: group and others may read new files.
        previousUmask_ = ::umask(022);
    }
    void TearDown() override {
        SyncPairTest::TearDown();
        ::umask(previousUmask_);
    }

    bool StartServer() {
        dir_.Write("Config/QuillboxServer.xml",
                   Config("<LogLevel>Info</LogLevel><LogUserActivity>yes</LogUserActivity>"
                          "<ActivateUserPrivileges>true</ActivateUserPrivileges>"
                          "<ScanIntervallProjects>60</ScanIntervallProjects>"
                          "<ScanIntervallUserrights>60</ScanIntervallUserrights>"
                          "<ActivateRemote>true</ActivateRemote><PasswordRemote>" +
                              HashPassword(kRemotePassword) + "</PasswordRemote>",
                          Project(1, kProjectName, "ann", "ann-pw")));
        return LaunchServer() &&
               Eventually([&] { return Count(ServerLog(), "scan successful") > 0; }, 30000);
    }

    // answerWaitMs: how long a refusal (silence) is waited for.
    std::unique_ptr<WirePeer> Keyed(int answerWaitMs = 5000) {
        auto peer = std::make_unique<WirePeer>(answerWaitMs);
        EXPECT_TRUE(peer->Connect(port_));
        EXPECT_TRUE(peer->ExchangeKey(kGlobalKey));
        return peer;
    }
    std::unique_ptr<WirePeer> LoggedIn(int answerWaitMs = 5000) {
        auto peer = Keyed(answerWaitMs);
        EXPECT_TRUE(peer->Login(kProjectName, "ann", "ann-pw"));
        return peer;
    }

    // The transfer container of content, as bytes.
    Bytes Container(const std::string& content) {
        const std::string source = dir_.Write("peer/content.bin", content);
        const std::string zip = dir_ / "peer/content.zip";
        fs::remove(zip);
        EXPECT_TRUE(PackTransferContainer(zip, source));
        std::ifstream in(zip, std::ios::binary);
        return Bytes{std::istreambuf_iterator<char>(in), {}};
    }
    // The archive's blocks after a prepare command: the first answer that is not done, or done.
    static Bytes SendBlocks(WirePeer& peer, const Bytes& archive) {
        for (std::size_t at = 0; at < archive.size(); at += protocol::kDataBlockSize) {
            const std::size_t n = std::min(protocol::kDataBlockSize, archive.size() - at);
            const Bytes answer = peer.Request(protocol::BuildBlockRequest(
                protocol::ByteSpan(archive).subspan(at, n), peer.Key()));
            if (!WirePeer::Is(answer, Command::TXFileClient2Server, Status::Done)) {
                return answer;
            }
        }
        return peer.Request(protocol::BuildEndOfUploadRequest());
    }
    // Names in the server's project tree that begin with "~" besides the rights files.
    std::vector<std::string> ServerLeftovers() const {
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(ServerRoot())) {
            const std::string name = entry.path().filename().string();
            if (name.front() == '~' && name.find("Rights") == std::string::npos &&
                name.find(".xml") == std::string::npos) {
                left.push_back(name);
            }
        }
        return left;
    }
    static unsigned Mode(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
    }

    mode_t previousUmask_ = 0;
};

// A file name with CR LF and a forged log line, uploaded by a peer and found by the real client in
// its tree: every log that names it has it on one line, escaped, and no line the attacker wrote.
TEST_F(HardeningLimitsEndToEnd, AForgedFileNameLeavesOneEscapedLine) {
    ASSERT_TRUE(StartServer());
    const std::string name = std::string("report.txt\r\n") + kForgedLine;
    auto peer = LoggedIn();
    ASSERT_TRUE(peer->Upload("RootFolder", name, "forged", dir_ / "peer"));
    ASSERT_TRUE(peer->Logout());
    ASSERT_TRUE(Rescan());  // the scan leaves the name out, with a Warning that names it
    PutClient(name, "local forged");
    RunClient();  // the client's scan leaves it out too, and says so
    struct Case {
        const char* what;
        std::function<std::string()> log;
        int escapedAtLeast;
    };
    const Case cases[] = {
        {"the server's user-activity log", [&] { return dir_.Read(MonthFile("Server UserLog")); },
         1},
        {"the server's logbook", [&] { return Logbook(); }, 1},
        {"the server's display on stderr", [&] { return ServerLog(); }, 1},
        {"the client's logbook", [&] { return client_.Dir().Read(MonthFile("Server Logbook")); },
         1},
        {"the client's display on stderr", [&] { return ClientLog(); }, 1},
    };
    for (const Case& c : cases) {
        const Forgery f = Inspect(c.log());
        EXPECT_FALSE(f.forged) << c.what;
        EXPECT_GE(f.escaped, c.escapedAtLeast) << c.what;
    }
}

// Containers that would inflate beyond what their upload declared, or that do not declare it:
// the block that shows it is refused, the step fails with a clear line, and nothing stays. A
// real client's upload of a large, well compressible file goes through as always.
TEST_F(HardeningLimitsEndToEnd, AZipBombUploadFailsAndLeavesNothing) {
    PutServer("kept.bin", "the file before");
    ASSERT_TRUE(StartServer());
    const Bytes bomb = Container(std::string(32u << 20, '\0'));  // 32 MiB in a few dozen KiB
    Bytes undeclared = Container(std::string(4000, 'u'));
    undeclared[6] = static_cast<std::uint8_t>(undeclared[6] | 0x08);  // sizes follow the data
    struct Case {
        const char* what;
        const char* file;
        const Bytes& archive;
        std::uint64_t declared;
        const char* reason;
    };
    const Case cases[] = {
        {"a bomb beyond its declared size", "bomb.bin", bomb, 4096,
         "its container would unpack to more than 4096 bytes, the size its request declared"},
        {"a bomb over an existing file", "kept.bin", bomb, 4096,
         "its container would unpack to more than 4096 bytes"},
        {"an entry that does not declare its size", "undeclared.bin", undeclared, 4000,
         "its container does not declare the size of its content"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto peer = LoggedIn();
        protocol::TransmitFilePayload request{"RootFolder", c.file, 133000000000000000ULL,
                                              c.declared};
        ASSERT_TRUE(WirePeer::Is(peer->EncryptedRequest(Command::PrepareTransmitFile,
                                                        protocol::BuildTransmitFile(request)),
                                 Command::PrepareTransmitFile, Status::Done));
        EXPECT_TRUE(WirePeer::Is(SendBlocks(*peer, c.archive), Command::TXFileClient2Server,
                                 Status::Refused));
        EXPECT_TRUE(FileEventuallyHas(MonthFile("Server Logbook"),
                                      std::string("Error: Project Alpha: file RootFolder\\") +
                                          c.file +
                                          " from user ann could not be stored: " + c.reason));
        EXPECT_TRUE(ServerLeftovers().empty());
    }
    EXPECT_FALSE(ServerFile("bomb.bin"));
    EXPECT_FALSE(ServerFile("undeclared.bin"));
    EXPECT_EQ(ServerFile("kept.bin"), "the file before");

    const std::string large(20u << 20, 'z');
    PutClient("large.txt", large);
    EXPECT_EQ(RunClient(), 0) << ClientLog();
    EXPECT_EQ(ServerFile("large.txt"), large);

    // A file that grew between the client's scan (10 bytes) and its upload still goes whole.
    dir_.Write("client/grown.txt", std::string(5000, 'g'));
    auto session = Session();
    ASSERT_TRUE(session->ConnectAndLogin(kProjectName, "ann", "ann-pw", "ws"));
    EXPECT_TRUE(session->UploadFile("RootFolder", "grown.txt", 133000000000000000ULL, 10));
    EXPECT_TRUE(session->Logout());
    EXPECT_EQ(ServerFile("grown.txt"), std::string(5000, 'g'));
}

// A server that sends a container inflating beyond the whole project its listing named: the
// client's step fails (a failed cycle), says why, and leaves neither the file nor its "~" name.
TEST_F(HardeningLimitsEndToEnd, ABombFromAFakeServerFailsTheClientsStep) {
    test::FakeServer fake(kGlobalKey);
    fake.AddUser(kProjectName, "ann", "ann-pw");
    const std::string listing =
        "<?xml version='1.0' encoding='UTF-8' ?>\n<Scanresult>\n<Folder1><Foldername>RootFolder"
        "</Foldername><File1><Filename>big.bin</Filename><TimeLow>1</TimeLow><TimeHigh>30000000"
        "</TimeHigh><Write>true</Write></File1><File2><Filename>small.txt</Filename><TimeLow>1"
        "</TimeLow><TimeHigh>30000000</TimeHigh><Write>true</Write></File2></Folder1>\n"
        "<TotalSize>4096</TotalSize>\n</Scanresult>\n";
    const Bytes listed = Container(listing);
    fake.SetXmlArchive(std::string(listed.begin(), listed.end()));
    const Bytes bomb = Container(std::string(32u << 20, '\0'));
    fake.SetFileArchive("RootFolder", "big.bin", std::string(bomb.begin(), bomb.end()));
    const Bytes small = Container("a small file");
    fake.SetFileArchive("RootFolder", "small.txt", std::string(small.begin(), small.end()));

    test::ClientProcess client(
        test::ClientAccount{fake.Port(), kGlobalKey, kProjectName, "ann", "ann-pw"});
    client.WriteConfig("<OlderServer>TRUE</OlderServer>");  // the fake speaks the old wire
    EXPECT_EQ(client.RunOnce(), 1);                         // a failed step fails the cycle
    EXPECT_NE(client.Log().find("file RootFolder\\big.bin from the server was refused: its "
                                "container would unpack to more than 4096 bytes, the size of the "
                                "whole project in the server's listing"),
              std::string::npos)
        << client.Log();
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(client.Root())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(std::count(names.begin(), names.end(), "big.bin"), 0);
    EXPECT_TRUE(std::none_of(names.begin(), names.end(), [](const std::string& n) {
        return n.front() == '~' && n != "~QuillboxRoot";
    }));
    // The step that the listing covers still arrives.
    EXPECT_EQ(client.Dir().Read("root/small.txt"), "a small file");
}

// A configuration upload that would inflate beyond the limit is refused with a Warning and never
// reaches the core; the server goes on with its configuration.
TEST_F(HardeningLimitsEndToEnd, AnOversizedConfigurationUploadIsRefusedWithAWarning) {
    ASSERT_TRUE(StartServer());
    std::string huge = "<?xml version=\"1.0\"?>\n<QuillboxServer_Config><General>";
    huge.append(16u << 20, ' ');
    huge += "</General></QuillboxServer_Config>\n";
    auto peer = Keyed();
    ASSERT_TRUE(peer->LoginRemote(kRemotePassword));
    ASSERT_TRUE(
        WirePeer::Is(peer->EncryptedRequest(Command::PrepareXMLConfigFile,
                                            protocol::BuildConfigFileName({"QuillboxServer.xml"})),
                     Command::PrepareXMLConfigFile, Status::Done));
    EXPECT_TRUE(WirePeer::Is(SendBlocks(*peer, Container(huge)), Command::TXFileClient2Server,
                             Status::Refused));
    EXPECT_TRUE(FileEventuallyHas(
        MonthFile("Server Logbook"),
        "Warning: uploaded XML file QuillboxServer.xml could not be stored: its container would "
        "unpack to more than 8388608 bytes, the most a configuration or rights file may hold"));
    EXPECT_FALSE(fs::exists(dir_ / "Temp/QuillboxServer.xml"));
    // Still the configuration it had (the log-in may have renewed the stored password form).
    const std::string now = dir_.Read("Config/QuillboxServer.xml");
    EXPECT_LT(now.size(), 64u << 10);
    EXPECT_NE(now.find("<Projectname>Alpha</Projectname>"), std::string::npos);
    EXPECT_TRUE(LoggedIn()->Logout());  // still serving
}

// A link put where a project folder or file was: no download, upload or deletion passes it, and
// nothing outside the project is read, written or removed.
TEST_F(HardeningLimitsEndToEnd, ALinkInPlaceOfAProjectFolderOrFileIsNeverFollowed) {
    PutServer("Docs/a.txt", "inside");
    dir_.Write("outside/Docs/a.txt", "outside secret");
    dir_.Write("outside/a.txt", "outside secret");
    ASSERT_TRUE(StartServer());
    struct Case {
        const char* what;
        const char* linked;  // below the project root, pointing to the same name outside
        const char* folder;
        const char* file;
    };
    const Case cases[] = {
        {"a folder", "Docs", "Docs", "a.txt"},
        {"the file", "a.txt", "RootFolder", "a.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(ServerRoot() + "/" + c.linked);
        fs::create_symlink(dir_ / ("outside/" + std::string(c.linked)),
                           ServerRoot() + "/" + c.linked);
        auto peer = LoggedIn();
        peer->SetAnswerWait(300);  // each refusal is silence
        EXPECT_FALSE(peer->Download(c.folder, c.file, dir_ / "peer"));
        EXPECT_FALSE(peer->Upload(c.folder, c.file, "overwritten", dir_ / "peer"));
        EXPECT_FALSE(WirePeer::Is(peer->DeleteFile(c.folder, c.file), Command::DeleteServerFile,
                                  Status::Done));
        EXPECT_EQ(dir_.Read("outside/Docs/a.txt"), "outside secret");
        EXPECT_EQ(dir_.Read("outside/a.txt"), "outside secret");
    }
}

// Under umask 022 both programs create their logs, scan results, status and temporary folders
// for the owner alone, and close a logs folder an older version left open.
TEST_F(HardeningLimitsEndToEnd, LogsResultsAndStatusAreTheOwnersAlone) {
    fs::create_directories(dir_ / "logs");
    fs::permissions(dir_ / "logs", fs::perms(0755));
    fs::create_directories(client_.Dir() / "logs");
    fs::permissions(client_.Dir() / "logs", fs::perms(0755));
    PutServer("shared.txt", "from the server");
    ASSERT_TRUE(StartServer());
    PutClient("mine.txt", "from the client");
    ASSERT_EQ(RunClient(), 0) << ClientLog();
    ASSERT_TRUE(LoggedIn()->Logout());  // a user-activity line
    server_.Signal(SIGTERM);
    ASSERT_EQ(server_.Wait(), 0);

    std::vector<std::pair<std::string, unsigned>> expected = {
        {dir_ / "logs", 0700},
        {dir_ / "Temp", 0700},
        {dir_ / "Config", 0700},
        {dir_ / "Config/Scanresult_Alpha_ann.xml", 0600},
        {client_.Dir() / "logs", 0700},
        {client_.Dir() / "Temp", 0700},
        {client_.Dir() / "Config/Scanresult_Alpha.xml", 0600},
        {client_.Dir() / "Config/Server_Alpha.xml", 0600},
    };
    for (const std::string& folder : {dir_ / "logs", client_.Dir() / "logs"}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            expected.emplace_back(entry.path().string(), 0600);
        }
    }
    for (const auto& entry : fs::directory_iterator(client_.Dir() / "Config")) {
        if (entry.path().filename().string().rfind("Status_", 0) == 0) {
            expected.emplace_back(entry.path().string(), 0600);
        }
    }
    EXPECT_TRUE(fs::exists(dir_ / MonthFile("Server UserLog")));
    EXPECT_TRUE(fs::exists(dir_ / MonthFile("Server Logbook")));
    EXPECT_TRUE(fs::exists(client_.Dir() / MonthFile("Client User")));
    for (const auto& [path, mode] : expected) {
        EXPECT_EQ(Mode(path), mode) << path;
    }
}

}  // namespace
}  // namespace quillbox
