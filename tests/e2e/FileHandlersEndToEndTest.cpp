// The file and password commands against the real server binary, through the peers' protocol
// engine: downloads with content and time, names that would leave the project, uploads, damaged
// archives, rights, the rescan at the log-out and a password change.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>

#include "RealServerTest.h"
#include "common/crypto/Credentials.h"
#include "common/zip/TransferContainer.h"
#include "platform/FileSystem.h"
#include "protocol/wire/Payloads.h"
#include "support/Occurrences.h"
#include "support/StaffRightsXml.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox {
namespace {

namespace fs = std::filesystem;

using quillbox::test::StaffRightsXml;

class FileHandlersEndToEnd : public test::RealServerTest {
  protected:
    void SetUp() override {
        Put("~RootRights.xml", StaffRightsXml(true, true));
        Put("r.txt", "root file");
        Put("~Open.xml", StaffRightsXml(true, true));
        Put("Open/f.txt", "open file");
        Put("Open/~Deep.xml", StaffRightsXml(true, true));
        Put("Open/Deep/d.txt", "deep file");
        Put("~ReadOnly.xml", StaffRightsXml(true, false));
        Put("ReadOnly/f.txt", "kept");
        Put("~Hidden.xml", StaffRightsXml(false, false));
        Put("Hidden/h.txt", "hidden");
        dir_.Write("Rootfolder/outside.txt", "beside the root");
        dir_.Write("outside.txt", "far outside");
        fs::create_directory_symlink(dir_ / "Rootfolder", dir_ / "Rootfolder/Alpha/Link");
        fs::create_symlink(dir_ / "outside.txt", dir_ / "Rootfolder/Alpha/Open/passwd");
        // No periodic scans and no watching of the tree: a rescan can only come from a log-out
        // after a change.
        StartServer(
            Config("<ActivateUserPrivileges>TRUE</ActivateUserPrivileges><LogLevel>Info"
                   "</LogLevel><LogUserActivity>yes</LogUserActivity>"
                   "<WatchFolderLimit>0</WatchFolderLimit>"
                   "<ScanIntervallProjects>600</ScanIntervallProjects>"
                   "<ScanIntervallUserrights>600</ScanIntervallUserrights>",
                   Project(1, "Alpha", "ann", "ann-pw")));
        ASSERT_TRUE(Eventually([&] { return fs::exists(dir_ / kScanResult); }));
    }

    static constexpr const char* kScanResult = "Config/Scanresult_Alpha_ann.xml";

    void Put(const std::string& rel, const std::string& content) {
        dir_.Write("Rootfolder/Alpha/" + rel, content);
    }
    std::string Server(const std::string& rel) const {
        return dir_.Read("Rootfolder/Alpha/" + rel);
    }
    std::string Local(const std::string& rel) const { return dir_.Read("client/" + rel); }
    std::optional<platform::FileTime> ServerTime(const std::string& rel) const {
        return platform::fs::GetLastWriteTime(dir_ / ("Rootfolder/Alpha/" + rel));
    }

    std::unique_ptr<protocol::ClientSession> LoggedIn(int timeoutMs = 5000) {
        auto s = Session(timeoutMs);
        EXPECT_TRUE(s->ConnectAndLogin("Alpha", "ann", "ann-pw", "ws"));
        return s;
    }

    // The connection of a session with a short time-out is still in step and served: a
    // download preparation sent with a patient wait of its own is answered done.
    static bool StillServed(protocol::ClientExchange& s) {
        const auto request = protocol::BuildEncryptedRequest(
            protocol::Command::PrepareReceiveFile,
            *protocol::BuildFolderFile({"RootFolder", "r.txt"}), s.SessionKey());
        if (!request) {
            return false;
        }
        std::copy(request->begin(), request->end(), s.SendBuffer().begin());
        std::size_t received = 0;
        return s.SendCommand("PrepareReceiveFile", request->at(2), request->size(), 7, 10000, true,
                             received) &&
               protocol::HasStatus(s.ReceiveBuffer().first(received), protocol::Status::Done);
    }

    // The time of (folder, file) in the server's scan result as the engine fetches it.
    std::optional<platform::FileTime> ScanResultTime(protocol::ClientSession& s,
                                                     const std::string& folder,
                                                     const std::string& file) {
        const std::string result = dir_ / "clienttemp/result.xml";
        if (!s.FetchServerResult(result)) {
            return std::nullopt;
        }
        XmlConfigDocument doc;
        if (!doc.Load(result)) {
            return std::nullopt;
        }
        for (int f = 1;; ++f) {
            const std::string fe = "Folder" + std::to_string(f);
            const std::string name = doc.GetText({"Scanresult", fe}, "Foldername");
            if (name.empty()) {
                return std::nullopt;
            }
            if (name != folder) {
                continue;
            }
            for (int n = 1;; ++n) {
                const std::string ne = "File" + std::to_string(n);
                const std::string fn = doc.GetText({"Scanresult", fe, ne}, "Filename");
                if (fn.empty()) {
                    break;
                }
                if (fn == file) {
                    return (static_cast<platform::FileTime>(
                                std::stoull(doc.GetText({"Scanresult", fe, ne}, "TimeHigh")))
                            << 32) |
                           std::stoull(doc.GetText({"Scanresult", fe, ne}, "TimeLow"));
                }
            }
        }
    }
};

TEST_F(FileHandlersEndToEnd, FilesOfTheRootAndTwoLevelsDeepArriveWithContentAndTime) {
    auto s = LoggedIn();
    struct Case {
        const char *folder, *file, *rel, *content;
    };
    for (const Case& c : {Case{"RootFolder", "r.txt", "r.txt", "root file"},
                          Case{"Open\\Deep", "d.txt", "Open/Deep/d.txt", "deep file"}}) {
        const auto t = ScanResultTime(*s, c.folder, c.file);
        ASSERT_TRUE(t.has_value()) << c.rel;
        EXPECT_EQ(t, ServerTime(c.rel));
        ASSERT_TRUE(s->DownloadFile(c.folder, c.file, *t)) << c.rel;
        EXPECT_EQ(Local(c.rel), c.content);
        EXPECT_EQ(platform::fs::GetLastWriteTime(dir_ / ("client/" + std::string(c.rel))), t);
    }
    EXPECT_TRUE(s->Logout());
}

TEST_F(FileHandlersEndToEnd, InvisibleFoldersAndNamesThatLeaveTheRootGetNoAnswer) {
    auto quiet = Exchange(300);
    ASSERT_TRUE(quiet->ConnectAndLogin("Alpha", "ann", "ann-pw", "ws"));
    struct Case {
        const char *folder, *file;
        bool everyCommand;  // also tried as a deletion and as an upload
    };
    const Case cases[] = {
        {"Hidden", "h.txt", false},          {"..", "outside.txt", true},
        {"..\\..", "outside.txt", false},    {"\\etc", "passwd", true},
        {"C:\\x", "outside.txt", true},      {"Open\\..\\..", "outside.txt", false},
        {"Open/../..", "outside.txt", true}, {"RootFolder", "a/b", false},
        {"Link", "outside.txt", true},       {"Open", "passwd", false},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.folder) + " | " + c.file;
        EXPECT_FALSE(quiet->PrepareReceiveFile(c.folder, c.file)) << what;
        if (c.everyCommand) {
            EXPECT_FALSE(quiet->DeleteServerFile(c.folder, c.file)) << what;
            EXPECT_FALSE(quiet->PrepareTransmitFile(c.folder, c.file, 1, 3)) << what;
        }
        ASSERT_TRUE(StillServed(*quiet)) << what;
    }
    EXPECT_EQ(dir_.Read("outside.txt"), "far outside");
    EXPECT_EQ(dir_.Read("Rootfolder/outside.txt"), "beside the root");
    EXPECT_EQ(Server("Hidden/h.txt"), "hidden");
    EXPECT_TRUE(fs::is_symlink(dir_ / "Rootfolder/Alpha/Open/passwd"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "Rootfolder/Alpha/Link"));
    EXPECT_FALSE(fs::exists(dir_ / "x"));
    EXPECT_FALSE(fs::exists(dir_ / "etc"));
}

TEST_F(FileHandlersEndToEnd, AnUploadIntoANewFolderCreatesItAndCarriesTheSentTime) {
    dir_.Write("client/New/Sub/n.txt", "brand new");
    const platform::FileTime sent = 132'500'000'000'000'000ULL;
    auto s = LoggedIn();
    ASSERT_TRUE(s->UploadFile("New\\Sub", "n.txt", sent, 9));
    EXPECT_EQ(Server("New/Sub/n.txt"), "brand new");
    EXPECT_EQ(ServerTime("New/Sub/n.txt"), sent);
    EXPECT_TRUE(s->Logout());
    EXPECT_TRUE(FileEventuallyHas(MonthFile("Server UserLog"),
                                  ": Project Alpha: user ann updated file New\\Sub\\n.txt"));
}

TEST_F(FileHandlersEndToEnd, ADamagedArchiveLeavesTheOldFile) {
    auto s = Exchange();
    ASSERT_TRUE(s->ConnectAndLogin("Alpha", "ann", "ann-pw", "ws"));
    std::string content(20000, '\0');
    std::mt19937 rng(7);
    for (char& c : content) {
        c = static_cast<char>(rng());
    }
    dir_.Write("client/r.txt", content);
    const std::string archive = dir_ / "damaged.zip";
    ASSERT_TRUE(PackTransferContainer(archive, dir_ / "client/r.txt"));
    std::string bytes = dir_.Read("damaged.zip");
    ASSERT_GT(bytes.size(), 10000u);
    for (std::size_t i = 5000; i < 5400; ++i) {
        bytes[i] = static_cast<char>(bytes[i] ^ 0x33);
    }
    ASSERT_TRUE(s->PrepareTransmitFile("RootFolder", "r.txt", 1, 20000));
    // Every block is taken; the end of the upload is refused, as nothing could be stored.
    using Outcome = protocol::ClientExchange::BlockOutcome;
    for (std::size_t at = 0; at < bytes.size(); at += protocol::kDataBlockSize) {
        const std::string piece = bytes.substr(at, protocol::kDataBlockSize);
        ASSERT_EQ(s->TXFileClient2Server(
                      std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size())),
                  Outcome::Done);
    }
    EXPECT_EQ(s->TXFileClient2Server({}), Outcome::Refused);
    EXPECT_EQ(Server("r.txt"), "root file");
    EXPECT_TRUE(FileEventuallyHas(MonthFile("Server Logbook"),
                                  "Error: Project Alpha: file RootFolder\\r.txt from user"));
    for (const auto& e : fs::directory_iterator(dir_ / "Rootfolder/Alpha")) {
        EXPECT_EQ(e.path().filename().string().find("~upload"), std::string::npos);
    }
    EXPECT_TRUE(s->Logout());
}

TEST_F(FileHandlersEndToEnd, ADeleteInAVisibleReadOnlyFolderGetsNoAnswerAndTheFileStays) {
    EXPECT_FALSE(LoggedIn(400)->DeleteServerFile("ReadOnly", "f.txt"));
    EXPECT_EQ(Server("ReadOnly/f.txt"), "kept");
    auto s = LoggedIn();
    EXPECT_TRUE(s->DeleteServerFile("Open", "f.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "Rootfolder/Alpha/Open/f.txt"));
    EXPECT_TRUE(s->Logout());
}

// A scan that the download-only session asked for wrongly would come before the upload's, on
// the same project thread: counting the scans once the upload's has shown needs no waiting.
TEST_F(FileHandlersEndToEnd, AnUploadAndLogoutTriggerARescanADownloadOnlySessionDoesNot) {
    const auto scans = [&] {
        return quillbox::test::Occurrences(dir_.Read("stderr.txt"),
                                           "project 'Alpha' starts scanning project");
    };
    ASSERT_TRUE(Eventually([&] {
        return dir_.Read("stderr.txt").find("project 'Alpha' scan successful") != std::string::npos;
    }));
    const int before = scans();
    // A file the scans have not seen yet: it shows when the project is scanned again.
    Put("direct.txt", "put beside the server");
    {
        auto s = LoggedIn();
        ASSERT_TRUE(s->DownloadFile("RootFolder", "r.txt", 133'000'000'000'000'000ULL));
        ASSERT_TRUE(s->Logout());
    }

    dir_.Write("client/up.txt", "uploaded");
    const platform::FileTime sent = 133'100'000'000'000'000ULL;
    {
        auto s = LoggedIn();
        ASSERT_TRUE(s->UploadFile("RootFolder", "up.txt", sent, 8));
        ASSERT_TRUE(s->Logout());
    }
    EXPECT_TRUE(Eventually([&] {
        const std::string result = dir_.Read(kScanResult);
        return result.find("direct.txt") != std::string::npos &&
               result.find("up.txt") != std::string::npos;
    }));
    EXPECT_EQ(scans(), before + 1) << dir_.Read("stderr.txt");
}

TEST_F(FileHandlersEndToEnd, APasswordChangeIsStoredAndWorksAtTheNextLogin) {
    {
        auto s = LoggedIn();
        EXPECT_FALSE(s->ChangeUserPassword("not-the-old", "x", "ann", "Alpha"));
        EXPECT_TRUE(s->ChangeUserPassword("ann-pw", "ann-new", "ann", "Alpha"));
        EXPECT_TRUE(s->Logout());
    }
    EXPECT_TRUE(StoredEventuallyAs({"Project1", "User1", "Password"}, "ann-new"));
    EXPECT_TRUE(Session()->ConnectAndLogin("Alpha", "ann", "ann-new", "ws"));
    EXPECT_FALSE(Session(400)->ConnectAndLogin("Alpha", "ann", "ann-pw", "ws"));
    // And after a restart of the core, from the file.
    ASSERT_TRUE(server_.Signal(SIGHUP));
    ASSERT_TRUE(FileEventuallyHas(MonthFile("Server Logbook"), "Server application terminated"));
    ASSERT_TRUE(WaitUntilServing());
    EXPECT_TRUE(
        Eventually([&] { return Session()->ConnectAndLogin("Alpha", "ann", "ann-new", "ws"); }));
}

}  // namespace
}  // namespace quillbox
