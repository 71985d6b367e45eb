// The file commands of a connection, driven with real packets: downloads, uploads, deletions,
// the names and rights that keep them inside the project, and the rescan at the log-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "common/crypto/Credentials.h"
#include "platform/FileSystem.h"
#include "server/session/SessionNotices.h"
#include "support/StaffRightsXml.h"
#include "support/TempDir.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/SessionDriver.h"

namespace quillbox::server {
namespace {

namespace fs = std::filesystem;
using protocol::Bytes;
using protocol::Command;
using protocol::Status;

constexpr const char* kGlobalKey = "file-handlers-key";
constexpr platform::FileTime kSentTime = 133'000'000'000'000'000ULL;  // 2022

using quillbox::test::StaffRightsXml;

class FileHandlersTest : public ::testing::Test {
  protected:
    FileHandlersTest() : workdir_(dir_.path()), clock_(test::At(2026, 3, 4)) {
        for (const char* folder : {"logs", "Temp", "Config"}) {
            fs::create_directories(dir_ / folder);
        }
        dir_.Write("outside.txt", "secret");
        Put("~RootRights.xml", StaffRightsXml(true, true));
        Put("r.txt", "root file");
        Put("~Open.xml", StaffRightsXml(true, true));
        Put("Open/f.txt", "open file");
        Put("Open/~Deep.xml", StaffRightsXml(true, true));
        Put("Open/Deep/d.txt", "deep file");
        Put("~ReadOnly.xml", StaffRightsXml(true, false));
        Put("ReadOnly/f.txt", "kept");
        Put("~Hidden.xml", StaffRightsXml(false, true));
        Put("Hidden/h.txt", "hidden");
        Put("~rootfolder.xml", StaffRightsXml(true, true));
        Put("rootfolder/r.txt", "a subfolder called rootfolder");
        fs::create_directory_symlink(dir_.path(), dir_ / "Rootfolder/Alpha/Link");
        fs::create_symlink(dir_ / "outside.txt", dir_ / "Rootfolder/Alpha/Open/passwd");

        projects_ = std::make_shared<ProjectList>();
        auto p = std::make_unique<ServerProject>();
        p->name = "Alpha";
        p->rootPath = ".\\Rootfolder\\Alpha";
        p->userPrivileges = true;
        p->users.push_back(test::User("ann", "ann-pw", {"staff"}));
        p->users.push_back(test::User("bob", "bob-pw", {"staff"}));
        project_ = p.get();
        projects_->Append(std::move(p));
        runtimes_ = std::make_shared<ProjectRuntimeTable>(projects_);

        driver_.Attach(Context());
        EXPECT_TRUE(driver_.GetSessionKey(kGlobalKey));
        EXPECT_TRUE(driver_.Login("Alpha", "ann", "ann-pw"));
        log_.Drain();
    }

    SessionContext Context() {
        SessionContext c;
        c.owner = owner_.Target();
        c.log = log_.Target();
        c.projects = projects_;
        c.runtimes = runtimes_;
        c.userActivity = std::make_shared<UserActivityLog>(clock_);
        c.slotNumber = 7;
        c.logUserActivity = true;
        c.globalKey = kGlobalKey;
        return c;
    }

    void Put(const std::string& rel, const std::string& content) {
        dir_.Write("Rootfolder/Alpha/" + rel, content);
    }
    std::string Get(const std::string& rel) const { return dir_.Read("Rootfolder/Alpha/" + rel); }
    bool Has(const std::string& rel) const {
        return fs::exists(dir_ / ("Rootfolder/Alpha/" + rel));
    }

    Bytes Receive(const std::string& folder, const std::string& file) {
        return driver_.Answer(driver_.Encrypted(Command::PrepareReceiveFile,
                                                protocol::BuildFolderFile({folder, file})));
    }
    Bytes Delete(const std::string& folder, const std::string& file) {
        return driver_.Answer(driver_.Encrypted(Command::DeleteServerFile,
                                                protocol::BuildFolderFile({folder, file})));
    }
    Bytes Transmit(const std::string& folder, const std::string& file,
                   platform::FileTime time = kSentTime, std::uint64_t size = 5) {
        return driver_.Answer(driver_.Encrypted(
            Command::PrepareTransmitFile, protocol::BuildTransmitFile({folder, file, time, size})));
    }
    // The whole upload; true when every request was answered done.
    bool Upload(const std::string& folder, const std::string& file, const Bytes& archive) {
        return Transmit(folder, file) == Done(Command::PrepareTransmitFile) &&
               driver_.SendArchive(archive);
    }
    static Bytes Done(Command c) { return protocol::BuildStatusAnswer(c, Status::Done); }

    // Messages the handler posted to the core.
    // Which notices were posted, by their place in SessionNotice.
    std::vector<std::size_t> Posted() {
        std::vector<std::size_t> kinds;
        for (const auto& m : test::TakeMessages(owner_)) {
            kinds.push_back(m.index());
        }
        return kinds;
    }
    std::vector<std::string> LogTexts() { return log_.DrainTexts(); }
    std::string UserLog() const { return dir_.Read("logs/Server UserLog 2026_03.log"); }
    // Files of the project folder whose name starts with "~upload" (an upload's leftovers).
    int Leftovers() const {
        int n = 0;
        for (const auto& e : fs::recursive_directory_iterator(dir_ / "Rootfolder/Alpha",
                                                              fs::directory_options::none)) {
            n += e.path().filename().string().rfind("~upload", 0) == 0 ? 1 : 0;
        }
        return n;
    }

    quillbox::test::TempDir dir_;
    quillbox::test::ScopedWorkdir workdir_;
    test::FakeClock clock_;
    test::LogQueue log_;
    platform::MessageLoop<SessionNotice> owner_;
    std::shared_ptr<ProjectList> projects_;
    std::shared_ptr<ProjectRuntimeTable> runtimes_;
    ServerProject* project_ = nullptr;
    test::SessionDriver driver_;
};

TEST_F(FileHandlersTest, FilesOfTheRootAndTwoLevelsDeepAreDownloaded) {
    ASSERT_EQ(Receive("RootFolder", "r.txt"), Done(Command::PrepareReceiveFile));
    EXPECT_EQ(LogTexts(), std::vector<std::string>{"File RootFolder\\r.txt prepared for TX on "
                                                   "project Alpha"});
    EXPECT_EQ(driver_.FetchFile(dir_.path()), "root file");
    EXPECT_EQ(LogTexts(),
              std::vector<std::string>{"project Alpha, user ann file transmitted to client"});

    ASSERT_EQ(Receive("Open\\Deep", "d.txt"), Done(Command::PrepareReceiveFile));
    EXPECT_EQ(driver_.FetchFile(dir_.path()), "deep file");
    // The root's name is compared exactly: in lower case it is a folder of that name.
    ASSERT_EQ(Receive("rootfolder", "r.txt"), Done(Command::PrepareReceiveFile));
    EXPECT_EQ(driver_.FetchFile(dir_.path()), "a subfolder called rootfolder");
    EXPECT_TRUE(Posted().empty());
}

TEST_F(FileHandlersTest, ADownloadLargerThanOneBlockArrivesWhole) {
    std::string big(3 * 1280 + 17, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>((i * 7919) % 251);
    }
    Put("big.bin", big);
    ASSERT_EQ(Receive("RootFolder", "big.bin"), Done(Command::PrepareReceiveFile));
    EXPECT_EQ(driver_.FetchFile(dir_.path()), big);
}

// An upload whose path meets a link of the tree is the one exception: it is refused with an
// answer, so that the client goes on at once, and a Warning names the path once.
TEST_F(FileHandlersTest, NamesThatCouldLeaveTheRootOrPassALinkGetNoAnswer) {
    struct Case {
        const char* folder;
        const char* file;
        bool link = false;
    };
    const Case cases[] = {
        {"..", "outside.txt"},
        {"..\\..", "outside.txt"},
        {"\\etc", "passwd"},
        {"\\\\host\\share", "x"},
        {"C:\\x", "outside.txt"},
        {"C:", "x"},
        {"Open\\..\\..", "x"},
        {"Open\\..\\..\\..", "x"},
        {"Open\\.", "f.txt"},
        {"Open\\\\Deep", "d.txt"},
        {"Open\\", "f.txt"},
        {"Open/..", "f.txt"},
        {"Open", "a/b"},
        {"Open", "..\\outside.txt"},
        {"Open", ".."},
        {"Link", "outside.txt", true},
        {"Link\\Rootfolder", "x", true},
        {"Open", "passwd", true},
        {"RootFolder", "~RootRights.xml"},
        {"Open", "~Deep.xml"},
        {"", "r.txt"},
        {"RootFolder", ""},
    };
    const std::string outside = dir_.Read("outside.txt");
    for (const Case& c : cases) {
        const std::string what = std::string(c.folder) + " | " + c.file;
        EXPECT_TRUE(driver_
                        .Send(driver_.Encrypted(Command::PrepareReceiveFile,
                                                protocol::BuildFolderFile({c.folder, c.file})))
                        .empty())
            << what;
        EXPECT_TRUE(driver_
                        .Send(driver_.Encrypted(Command::DeleteServerFile,
                                                protocol::BuildFolderFile({c.folder, c.file})))
                        .empty())
            << what;
        if (!c.link) {
            EXPECT_TRUE(Transmit(c.folder, c.file).empty()) << what;
            EXPECT_TRUE(LogTexts().empty()) << what;
            continue;
        }
        for (int again = 0; again < 2; ++again) {
            EXPECT_EQ(Transmit(c.folder, c.file),
                      protocol::BuildStatusAnswer(Command::PrepareTransmitFile, Status::Refused))
                << what;
        }
        EXPECT_EQ(
            LogTexts(),
            (std::vector<std::string>{"Project Alpha: upload of " + std::string(c.folder) + "\\" +
                                      c.file + " refused, its path meets a symbolic link"}))
            << what;
    }
    EXPECT_EQ(dir_.Read("outside.txt"), outside);
    EXPECT_TRUE(fs::is_symlink(dir_ / "Rootfolder/Alpha/Open/passwd"));
    EXPECT_TRUE(Has("~RootRights.xml"));
    // A FileTX after all of these finds nothing prepared.
    EXPECT_TRUE(driver_.Send(protocol::BuildRequest(Command::FileTX)).empty());
    EXPECT_TRUE(Posted().empty());
}

TEST_F(FileHandlersTest, LengthsBeyondThePayloadGetNoAnswer) {
    const Bytes tooLong = {200, 3, 'a', 'b'};
    for (Command c :
         {Command::PrepareReceiveFile, Command::DeleteServerFile, Command::PrepareTransmitFile}) {
        EXPECT_TRUE(driver_.Send(driver_.Encrypted(c, tooLong)).empty()) << static_cast<int>(c);
    }
}

TEST_F(FileHandlersTest, RightsDecideWhatMayBeFetchedAndDeleted) {
    EXPECT_TRUE(Receive("Hidden", "h.txt").empty());
    EXPECT_TRUE(Delete("ReadOnly", "f.txt").empty());
    EXPECT_EQ(Get("ReadOnly/f.txt"), "kept");
    EXPECT_TRUE(LogTexts().empty());
    // Read-only still means visible.
    EXPECT_EQ(Receive("ReadOnly", "f.txt"), Done(Command::PrepareReceiveFile));

    ASSERT_EQ(Delete("Open", "f.txt"), Done(Command::DeleteServerFile));
    EXPECT_FALSE(Has("Open/f.txt"));
    const auto texts = LogTexts();
    EXPECT_EQ(texts.back(), "File Open\\f.txt deleted from project Alpha");
    EXPECT_NE(UserLog().find(": File Open\\f.txt deleted from project Alpha"), std::string::npos);
    // A file that is already gone is still answered.
    EXPECT_EQ(Delete("Open", "f.txt"), Done(Command::DeleteServerFile));
    EXPECT_TRUE(project_->filesChanged.load());
}

TEST_F(FileHandlersTest, AnUploadIntoANewFolderCreatesItAndCarriesTheSentTime) {
    ASSERT_TRUE(Upload("New\\Sub", "n.txt", test::SessionDriver::Container(dir_.path(), "new")));
    EXPECT_EQ(Get("New/Sub/n.txt"), "new");
    EXPECT_EQ(platform::fs::GetLastWriteTime(".\\Rootfolder\\Alpha\\New\\Sub\\n.txt"), kSentTime);
    const auto texts = LogTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "File New\\Sub\\n.txt prepared for RX on project Alpha");
    EXPECT_EQ(texts[1], "Project Alpha: user ann updated file New\\Sub\\n.txt");
    EXPECT_NE(UserLog().find(": Project Alpha: user ann updated file New\\Sub\\n.txt"),
              std::string::npos);
    EXPECT_EQ(Leftovers(), 0);
    EXPECT_TRUE(project_->filesChanged.load());

    // Uploads replace files in writable folders, the root included.
    ASSERT_TRUE(Upload("RootFolder", "r.txt", test::SessionDriver::Container(dir_.path(), "v2")));
    EXPECT_EQ(Get("r.txt"), "v2");
}

TEST_F(FileHandlersTest, UploadsKeepToTheFolderRights) {
    // A folder the user may not write takes no file, a new one as little as a replacement.
    EXPECT_TRUE(Transmit("ReadOnly", "g.txt").empty());
    EXPECT_TRUE(Transmit("ReadOnly", "f.txt").empty());
    EXPECT_TRUE(Transmit("ReadOnly\\New", "n.txt").empty());  // a new folder has its parent's
    EXPECT_TRUE(Transmit("Hidden", "new.txt").empty());
    EXPECT_TRUE(Transmit("Hidden", "h.txt").empty());
    EXPECT_TRUE(Transmit("Hidden\\New", "n.txt").empty());
    EXPECT_TRUE(driver_.SendArchive(test::SessionDriver::Container(dir_.path(), "overwritten")));
    EXPECT_EQ(Get("ReadOnly/f.txt"), "kept");
    EXPECT_FALSE(Has("ReadOnly/g.txt"));
    EXPECT_EQ(Get("Hidden/h.txt"), "hidden");
    EXPECT_FALSE(Has("Hidden/new.txt"));
}

TEST_F(FileHandlersTest, AFolderMadeByAnUploadTakesTheNextFileBeforeAnyRightsScan) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        ASSERT_TRUE(
            Upload("Open\\New\\Deeper", name, test::SessionDriver::Container(dir_.path(), name)))
            << name;
        EXPECT_EQ(Get(std::string("Open/New/Deeper/") + name), name);
    }
    EXPECT_FALSE(Has("Open/~New.xml"));  // the rights scan has not run
    EXPECT_EQ(Receive("Open\\New\\Deeper", "a.txt"), Done(Command::PrepareReceiveFile));
    ASSERT_EQ(Delete("Open\\New\\Deeper", "c.txt"), Done(Command::DeleteServerFile));
    EXPECT_FALSE(Has("Open/New/Deeper/c.txt"));
}

TEST_F(FileHandlersTest, ADamagedUploadLeavesTheOldFileAndFailsTheStep) {
    const Bytes refused =
        protocol::BuildStatusAnswer(Command::TXFileClient2Server, Status::Refused);
    Bytes archive = test::SessionDriver::Container(dir_.path(), std::string(5000, 'x'));
    Bytes damaged = archive;
    for (std::size_t i = 40; i < 200 && i < damaged.size(); ++i) {
        damaged[i] ^= 0x5A;
    }
    Bytes cut(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(archive.size() / 2));
    for (const Bytes* bad : {&damaged, &cut}) {
        ASSERT_EQ(Transmit("RootFolder", "r.txt", kSentTime, 5000),
                  Done(Command::PrepareTransmitFile));
        for (std::size_t at = 0; at < bad->size(); at += protocol::kDataBlockSize) {
            const std::size_t n = std::min(protocol::kDataBlockSize, bad->size() - at);
            ASSERT_EQ(driver_.Answer(protocol::BuildBlockRequest(
                          protocol::ByteSpan(*bad).subspan(at, n), driver_.Key())),
                      Done(Command::TXFileClient2Server));
        }
        EXPECT_EQ(driver_.Answer(protocol::BuildEndOfUploadRequest()), refused);
        EXPECT_EQ(Get("r.txt"), "root file");
        const auto texts = LogTexts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(),
                  "Project Alpha: file RootFolder\\r.txt from user ann could not be stored: the "
                  "received data is no complete archive");
    }

    // A block whose byte count exceeds its cipher length drops the upload and fails at once.
    ASSERT_EQ(Transmit("RootFolder", "r.txt"), Done(Command::PrepareTransmitFile));
    Bytes bad =
        protocol::BuildBlockRequest(Bytes(archive.begin(), archive.begin() + 20), driver_.Key());
    bad[6] = 0x00;
    bad[7] = 0x40;  // B = 64 > C = 32
    bad[9] = protocol::CheckByte(protocol::ByteSpan(bad).first(9));
    EXPECT_EQ(driver_.Answer(bad), refused);
    EXPECT_TRUE(driver_.SendArchive(archive));  // the rest of the blocks change nothing
    EXPECT_EQ(Get("r.txt"), "root file");
    EXPECT_EQ(Leftovers(), 0);
    EXPECT_FALSE(project_->filesChanged.load());
}

TEST_F(FileHandlersTest, AFileThatCannotBeStoredIsAnErrorAndTheOldOneStays) {
    // The target's name is taken by a folder that holds a file: it stays, and so does the file.
    Put("Open/taken.txt/inside.txt", "a folder's file");
    ASSERT_EQ(Transmit("Open", "taken.txt"), Done(Command::PrepareTransmitFile));
    EXPECT_FALSE(driver_.SendArchive(test::SessionDriver::Container(dir_.path(), "new")));
    EXPECT_EQ(Get("Open/taken.txt/inside.txt"), "a folder's file");
    const auto texts = LogTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(),
              "Project Alpha: file Open\\taken.txt from user ann could not be stored: a folder of "
              "that name holds files");
    EXPECT_EQ(Leftovers(), 0);
    EXPECT_FALSE(project_->filesChanged.load());
}

TEST_F(FileHandlersTest, BlocksAndTheEndOfUploadWithoutAPreparedUploadOnlyGetTheirAnswer) {
    EXPECT_TRUE(driver_.SendArchive(test::SessionDriver::Container(dir_.path(), "stray")));
    EXPECT_EQ(Get("r.txt"), "root file");
    EXPECT_FALSE(project_->filesChanged.load());
}

TEST_F(FileHandlersTest, AnUploadIsOnlyFinishedForTheLoginThatPreparedIt) {
    // bob's archive of this slot from an earlier download.
    ASSERT_TRUE(driver_.Login("Alpha", "bob", "bob-pw"));
    ASSERT_EQ(Receive("RootFolder", "r.txt"), Done(Command::PrepareReceiveFile));
    ASSERT_TRUE(driver_.Login("Alpha", "ann", "ann-pw"));
    ASSERT_EQ(Transmit("RootFolder", "mine.txt"), Done(Command::PrepareTransmitFile));
    ASSERT_TRUE(driver_.Login("Alpha", "bob", "bob-pw"));
    EXPECT_FALSE(driver_.SendArchive(test::SessionDriver::Container(dir_.path(), "whose?")));
    EXPECT_FALSE(Has("mine.txt"));
    EXPECT_FALSE(project_->filesChanged.load());
}

TEST_F(FileHandlersTest, ALogoutDropsTheUploadInProgress) {
    ASSERT_EQ(Transmit("RootFolder", "late.txt"), Done(Command::PrepareTransmitFile));
    driver_.Send({0xAA, 0x55, 0x12, 0x02, 0xCC, 0x33, 0x10});
    ASSERT_TRUE(driver_.GetSessionKey(kGlobalKey));
    ASSERT_TRUE(driver_.Login("Alpha", "ann", "ann-pw"));
    EXPECT_TRUE(driver_.SendArchive(test::SessionDriver::Container(dir_.path(), "late")));
    EXPECT_FALSE(Has("late.txt"));
}

TEST_F(FileHandlersTest, LogoutAsksForARescanOnlyAfterAChange) {
    ASSERT_EQ(Receive("RootFolder", "r.txt"), Done(Command::PrepareReceiveFile));
    ASSERT_TRUE(driver_.FetchArchive());
    driver_.Send({0xAA, 0x55, 0x12, 0x02, 0xCC, 0x33, 0x10});
    EXPECT_TRUE(Posted().empty());

    ASSERT_TRUE(driver_.GetSessionKey(kGlobalKey));
    ASSERT_TRUE(driver_.Login("Alpha", "ann", "ann-pw"));
    ASSERT_TRUE(Upload("RootFolder", "u.txt", test::SessionDriver::Container(dir_.path(), "u")));
    driver_.Send({0xAA, 0x55, 0x12, 0x02, 0xCC, 0x33, 0x10});
    EXPECT_EQ(Posted(), std::vector<std::size_t>{SessionNotice(ProjectChanged{}).index()});
}

TEST_F(FileHandlersTest, AnUploadPreparationEndsThePreparedDownload) {
    EXPECT_TRUE(driver_.Send(protocol::BuildRequest(Command::FileTX)).empty());
    ASSERT_EQ(Receive("RootFolder", "r.txt"), Done(Command::PrepareReceiveFile));
    ASSERT_EQ(Transmit("RootFolder", "r.txt"), Done(Command::PrepareTransmitFile));
    EXPECT_EQ(driver_.Answer(protocol::BuildRequest(Command::FileReadyForTX)),
              protocol::BuildStatusAnswer(Command::FileReadyForTX, Status::No));
    EXPECT_TRUE(driver_.Send(protocol::BuildRequest(Command::FileTX)).empty());
}

// A container that takes long to prepare is prepared off the answer path: the connection keeps
// answering (its polls "not ready" meanwhile, other commands as ever), in step.
TEST_F(FileHandlersTest, ALargeFileIsPreparedWhileTheConnectionKeepsAnswering) {
    std::string content(64u << 20, '\0');
    std::mt19937_64 rng(5);
    for (std::size_t i = 0; i + 8 <= content.size(); i += 8) {
        const std::uint64_t v = rng();
        std::memcpy(&content[i], &v, 8);
    }
    Put("big.bin", content);
    ASSERT_EQ(Receive("RootFolder", "big.bin"), Done(Command::PrepareReceiveFile));
    const Bytes yes = protocol::BuildStatusAnswer(Command::FileReadyForTX, Status::Yes);
    const Bytes no = protocol::BuildStatusAnswer(Command::FileReadyForTX, Status::No);
    int notReady = 0;
    for (;;) {
        const Bytes answer = driver_.Answer(protocol::BuildRequest(Command::FileReadyForTX));
        if (answer == yes) {
            break;
        }
        ASSERT_EQ(answer, no);
        ++notReady;
        ASSERT_EQ(driver_.Answer(protocol::BuildEchoRequest(Command::Ping)),
                  protocol::BuildStatusAnswer(Command::Ping, Status::Echo));
        ASSERT_LT(notReady, 3000);  // some ten minutes
    }
    EXPECT_GT(notReady, 0);
    EXPECT_TRUE(driver_.FetchFile(dir_.path()) == content);
}

TEST_F(FileHandlersTest, TheScanResultIsPackedForItsUser) {
    dir_.Write("Config/Scanresult_Alpha_ann.xml", "<Scanresult>ann's view</Scanresult>");
    ASSERT_EQ(driver_.Answer(protocol::BuildRequest(Command::PrepareXMLFile)),
              Done(Command::PrepareXMLFile));
    EXPECT_EQ(LogTexts(),
              std::vector<std::string>{"User ann prepared XML result on project Alpha"});
    EXPECT_EQ(driver_.FetchFile(dir_.path()), "<Scanresult>ann's view</Scanresult>");
}

TEST_F(FileHandlersTest, TheScanResultIsNotPackedWhileTheScanHoldsItsLock) {
    dir_.Write("Config/Scanresult_Alpha_ann.xml", "<Scanresult/>");
    auto held = std::make_unique<ProjectRuntime::ScanResultHold>(*runtimes_->At(0), 0);
    // The recorded answers are read only after the join.
    std::thread t([&] { driver_.Send(protocol::BuildRequest(Command::PrepareXMLFile)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // However long the scan takes, what it publishes under the lock is what gets packed.
    dir_.Write("Config/Scanresult_Alpha_ann.xml.new", "<Scanresult>rescanned</Scanresult>");
    ASSERT_TRUE(platform::fs::Move(dir_ / "Config/Scanresult_Alpha_ann.xml.new",
                                   dir_ / "Config/Scanresult_Alpha_ann.xml"));
    held.reset();
    t.join();
    EXPECT_EQ(driver_.Connection().sent, std::vector<Bytes>{Done(Command::PrepareXMLFile)});
    EXPECT_EQ(driver_.FetchFile(dir_.path()), "<Scanresult>rescanned</Scanresult>");
}

// With versions on, what an upload replaces and what a deletion removes is kept; when it cannot
// be kept, the file stays and the step fails.
class FileHandlersVersionsTest : public FileHandlersTest {
  protected:
    FileHandlersVersionsTest() {
        SessionContext c = Context();
        c.keepVersions = true;
        driver_.Attach(c);
        EXPECT_TRUE(driver_.GetSessionKey(kGlobalKey));
        EXPECT_TRUE(driver_.Login("Alpha", "ann", "ann-pw"));
        log_.Drain();
    }
    // The content of every version of the project, in name order.
    std::vector<std::string> Versions() {
        std::vector<std::string> out;
        if (!fs::exists(dir_ / "Versions/Alpha")) {
            return out;
        }
        std::vector<fs::path> files;
        for (const auto& e : fs::recursive_directory_iterator(dir_ / "Versions/Alpha")) {
            if (e.is_regular_file()) {
                files.push_back(e.path());
            }
        }
        std::sort(files.begin(), files.end());
        for (const auto& f : files) {
            out.push_back(fs::relative(f, dir_ / "Versions/Alpha").parent_path().string() + "|" +
                          dir_.Read(fs::relative(f, dir_.path()).string()));
        }
        return out;
    }
};

TEST_F(FileHandlersVersionsTest, ReplacedAndDeletedFilesGoIntoTheVersionsFolder) {
    ASSERT_TRUE(Upload("Open", "f.txt", test::SessionDriver::Container(dir_.path(), "new")));
    EXPECT_EQ(Get("Open/f.txt"), "new");
    ASSERT_EQ(Delete("Open\\Deep", "d.txt"), Done(Command::DeleteServerFile));
    EXPECT_FALSE(Has("Open/Deep/d.txt"));
    ASSERT_EQ(Delete("RootFolder", "r.txt"), Done(Command::DeleteServerFile));
    // A new file replaces nothing and leaves no version.
    ASSERT_TRUE(Upload("Open", "g.txt", test::SessionDriver::Container(dir_.path(), "g")));
    EXPECT_EQ(Versions(),
              (std::vector<std::string>{"Open/Deep|deep file", "Open|open file", "|root file"}));
}

TEST_F(FileHandlersVersionsTest, AFileThatCannotBeKeptStaysAndTheStepFails) {
    dir_.Write("Versions/Alpha", "in the way");  // a file where the folder must go
    ASSERT_EQ(Delete("Open", "f.txt"),
              protocol::BuildStatusAnswer(Command::DeleteServerFile, Status::Refused));
    EXPECT_EQ(Get("Open/f.txt"), "open file");
    ASSERT_EQ(Transmit("Open", "f.txt"), Done(Command::PrepareTransmitFile));
    EXPECT_FALSE(driver_.SendArchive(test::SessionDriver::Container(dir_.path(), "new")));
    EXPECT_EQ(Get("Open/f.txt"), "open file");
    EXPECT_EQ(Leftovers(), 0);
}

}  // namespace
}  // namespace quillbox::server
