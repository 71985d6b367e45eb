// The worker's cycle against the scripted fake server: the first cycle of a project, a pending
// password change, failures that leave the stored results alone, a download cut short, the
// thread's start and stop, and the synchronisation lock shared by two workers.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "client/ProjectWorker.h"
#include "client/sync/SyncRemote.h"
#include "common/zip/TransferContainer.h"
#include "platform/FileSystem.h"
#include "protocol/ClientMessages.h"
#include "protocol/ClientReporter.h"
#include "protocol/ClientSession.h"
#include "support/FakeServer.h"
#include "support/LogQueue.h"
#include "support/TempDir.h"
#include "tests/client/ClientTestSupport.h"

namespace quillbox::client {
namespace {

using protocol::Command;
using support::F;
using support::FolderRow;

constexpr std::uint64_t T = 133500000000000000ull;

class ProjectWorkerTest : public ::testing::Test {
  protected:
    ProjectWorkerTest() : server_("gk"), project_("pw") {
        for (const char* d : {"Config", "Temp", "root"}) {
            std::filesystem::create_directories(dir_ / d);
        }
        folders_.config = dir_ / "Config";
        folders_.temp = dir_ / "Temp";
        project_.projectName = "P";
        project_.userName = "u";
        project_.rootPath = dir_ / "root";
        project_.clientName = "ws";
        server_.AddUser("P", "u", "pw");
        project_.SetSession(NewSession());
        settings_.folders = folders_;
        settings_.lockTiming = {1, 1};
    }
    std::shared_ptr<protocol::ClientSession> NewSession() {
        protocol::ClientSessionSettings s;
        s.serverAddress = "127.0.0.1";
        s.serverPort = server_.Port();
        s.globalKey = "gk";
        s.localRoot = project_.rootPath;
        s.tempFolder = folders_.temp;
        s.exchangePauseMs = 0;
        s.commandTimeoutMs = 1500;  // the fake server stays silent on a refused log-in
        s.shuttingDown = &shutdown_;
        auto session = std::make_shared<protocol::ClientSession>(
            s, std::make_unique<protocol::ClientReporter>(log_.Target(), core_.Target(), kOrigin));
        session->CreateConnection();
        return session;
    }
    std::string Zip(const std::string& content) {
        const std::string src = dir_.Write("zipsrc", content);
        const std::string zip = dir_ / "zip.zip";
        EXPECT_TRUE(PackTransferContainer(zip, src));
        return dir_.Read("zip.zip");
    }
    void ServeResult(const std::vector<FolderRow>& folders) {
        const std::string path = dir_ / "served.xml";
        ASSERT_TRUE(support::WriteScanResult(path, folders));
        server_.SetXmlArchive(Zip(dir_.Read("served.xml")));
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
    ProjectWorker Worker() {
        return ProjectWorker(&project_, log_.Target(), lock_, shutdown_, settings_);
    }

    quillbox::test::TempDir dir_;
    quillbox::test::FakeServer server_;
    ClientFolders folders_;
    ClientProject project_;
    support::LogCollector log_;
    static constexpr protocol::SessionOrigin kOrigin{5, 9};
    platform::MessageLoop<protocol::ClientNotice> core_;
    SyncLock lock_;
    std::atomic<bool> shutdown_{false};
    ProjectWorkerSettings settings_;
};

TEST_F(ProjectWorkerTest, TheFirstCycleCopiesEachSideToTheOther) {
    ServeResult({{"RootFolder", {F("s.txt", T)}}, {"N\\M", {F("f.txt", T + 1)}}});
    server_.SetFileArchive("RootFolder", "s.txt", Zip("server root file"));
    server_.SetFileArchive("N\\M", "f.txt", Zip("deep"));
    dir_.Write("root/c.txt", "local");

    ProjectWorker worker(&project_, log_.Target(), lock_, shutdown_, settings_);
    ASSERT_TRUE(worker.RunCycle()) << log_.Dump();

    EXPECT_EQ(dir_.Read("root/s.txt"), "server root file");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "root/RootFolder"));
    EXPECT_EQ(dir_.Read("root/N/M/f.txt"), "deep");
    EXPECT_EQ(platform::fs::GetLastWriteTime(dir_ / "root/N/M/f.txt"), T + 1);
    ASSERT_TRUE(server_.LastTransmit());
    EXPECT_EQ(server_.LastTransmit()->folder, "RootFolder");
    EXPECT_EQ(server_.LastTransmit()->file, "c.txt");
    EXPECT_TRUE(server_.UploadEnded());
    // The stored server result, and a local result that already shows the downloads.
    EXPECT_TRUE(std::filesystem::exists(dir_ / "Config/Server_P.xml"));
    const std::string local = dir_.Read("Config/Scanresult_P.xml");
    EXPECT_NE(local.find("s.txt"), std::string::npos);
    EXPECT_NE(local.find("N\\M"), std::string::npos);
    EXPECT_EQ(server_.RequestsOf(Command::Logout).size(), 1u);
    EXPECT_TRUE(log_.Has("project 'P' scan successful", kLogInfo));
    EXPECT_EQ(log_.Count("Project P: updated file N\\M\\f.txt from server", -1, true), 1);
    EXPECT_EQ(log_.Count("Project P: sent file RootFolder\\c.txt to server", -1, true), 1);
    const auto posted = CoreMessages();
    EXPECT_EQ(Count<protocol::FilesReceived>(posted), 2);
    EXPECT_EQ(Count<protocol::RenewSession>(posted), 1);
}

TEST_F(ProjectWorkerTest, AServerResultNamingPathsOutsideTheRootChangesNothingOutsideIt) {
    ServeResult({{"..\\evil", {F("f.txt", T)}},
                 {"RootFolder", {F("..\\x", T), F("..", T), F("fine.txt", T)}},
                 {"A\\..\\..\\up", {F("g.txt", T)}}});
    for (const char* name : {"f.txt", "..\\x", "g.txt"}) {
        server_.SetFileArchive("..\\evil", name, Zip("evil"));
        server_.SetFileArchive("RootFolder", name, Zip("evil"));
        server_.SetFileArchive("A\\..\\..\\up", name, Zip("evil"));
    }
    server_.SetFileArchive("RootFolder", "fine.txt", Zip("fine"));
    ProjectWorker worker = Worker();
    EXPECT_TRUE(worker.RunCycle()) << log_.Dump();
    EXPECT_EQ(dir_.Read("root/fine.txt"), "fine");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "evil"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "x"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "up"));
    EXPECT_EQ(server_.RequestsOf(Command::PrepareReceiveFile).size(), 1u);  // fine.txt only
    EXPECT_TRUE(server_.Deleted().empty());
    // Outside the root only the client's own files changed: Config and Temp.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path())) {
        const std::string rel = std::filesystem::relative(e.path(), dir_.path()).string();
        EXPECT_TRUE(rel.starts_with("root") || rel.starts_with("Config") ||
                    rel.starts_with("Temp") || rel == "zipsrc" || rel == "zip.zip" ||
                    rel == "served.xml")
            << rel;
    }
}

TEST_F(ProjectWorkerTest, APendingPasswordChangeIsSentAfterTheLogInAndClearedWhenAccepted) {
    ServeResult({});
    project_.RequestPasswordChange("pw", "fresh");
    ProjectWorker worker = Worker();
    ASSERT_TRUE(worker.RunCycle()) << log_.Dump();
    EXPECT_EQ(server_.PasswordOf("P", "u"), "fresh");
    EXPECT_FALSE(project_.PendingPasswordChange());
    EXPECT_EQ(project_.SentPasswordChange()->newPassword, "fresh");
    const auto posted = CoreMessages();
    auto it = std::find_if(posted.begin(), posted.end(), [](const auto& n) {
        return std::holds_alternative<protocol::PasswordChanged>(n);
    });
    ASSERT_NE(it, posted.end());
    EXPECT_EQ(std::get<protocol::PasswordChanged>(*it).from.project, kOrigin.project);
}

TEST_F(ProjectWorkerTest, ARefusedPasswordChangeStaysPending) {
    ServeResult({});
    project_.RequestPasswordChange("wrong old", "fresh");
    ProjectWorker worker = Worker();
    EXPECT_TRUE(worker.RunCycle());
    EXPECT_EQ(server_.PasswordOf("P", "u"), "pw");
    EXPECT_TRUE(project_.PendingPasswordChange());
}

TEST_F(ProjectWorkerTest, AFailedLogInFailsTheCycleAndLeavesTheStoredResultsAlone) {
    dir_.Write("Config/Server_P.xml", "before");
    project_.SetPassword("not the password");
    ProjectWorker worker = Worker();
    EXPECT_FALSE(worker.RunCycle());
    EXPECT_EQ(dir_.Read("Config/Server_P.xml"), "before");
    EXPECT_TRUE(
        log_.Has("project 'P' scan failed! no log-in on the server (Network: unable to log in "
                 "for project P: " +
                     std::string(protocol::kLoginNotAccepted) +
                     ": no answer within 2 s); the next cycle tries again",
                 kLogWarning))
        << log_.Dump();
    EXPECT_EQ(Count<protocol::RenewSession>(CoreMessages()), 1);
}

TEST_F(ProjectWorkerTest, APlanAboveTheDeletionGuardRunsNothingUntilAllowedAndIsReportedOnce) {
    // Three files deleted here since the last synchronisation; at most two may go.
    const std::vector<FolderRow> three{{"RootFolder", {F("a", T), F("b", T), F("c", T)}}};
    ServeResult(three);
    ASSERT_TRUE(support::WriteScanResult(folders_.LocalResultPath("P"), three));
    ASSERT_TRUE(support::WriteScanResult(folders_.ServerResultPath("P"), three));
    std::vector<std::string> notices;
    settings_.maxDeletionsPerCycle = "2";
    settings_.notice = [&](const std::string& text) { notices.push_back(text); };
    {
        ProjectWorker worker = Worker();
        EXPECT_FALSE(worker.RunCycle());
        EXPECT_FALSE(worker.RunCycle());  // the same plan again: the results were kept
    }
    EXPECT_TRUE(server_.Deleted().empty());
    EXPECT_EQ(log_.CountContaining("deletes 3 files on the server and 0 here"), 1) << log_.Dump();
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "root/~QuillboxRoot"));  // nothing synchronised

    settings_.allowDeletions = true;
    ProjectWorker allowed = Worker();
    EXPECT_TRUE(allowed.RunCycle()) << log_.Dump();
    EXPECT_EQ(server_.Deleted().size(), 3u);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "root/~QuillboxRoot"));
}

TEST_F(ProjectWorkerTest, ThePreviewDecidesOverTheResultsOfTheNextCycleAndRotatesNone) {
    const std::vector<FolderRow> before{{"RootFolder", {F("gone.txt", T), F("kept.txt", T)}}};
    ServeResult({{"RootFolder", {F("gone.txt", T), F("kept.txt", T + 1), F("new.txt", T)}}});
    ASSERT_TRUE(support::WriteScanResult(folders_.LocalResultPath("P"), before));
    ASSERT_TRUE(support::WriteScanResult(folders_.ServerResultPath("P"), before));
    dir_.Write("Config/Scanresult_P.xml.old", "older local");
    dir_.Write("Config/Server_P.xml.old", "older server");
    dir_.Write("root/kept.txt", "k");
    ASSERT_TRUE(platform::fs::SetLastWriteTime(dir_ / "root/kept.txt", T));
    dir_.Write("root/~receiving.part", "a download of another run");
    const std::string local = dir_.Read("Config/Scanresult_P.xml");
    const std::string server = dir_.Read("Config/Server_P.xml");
    std::string printed;
    settings_.folders.temp = dir_ / "Temp/preview";
    std::filesystem::create_directories(settings_.folders.temp);
    settings_.dryRun = true;
    settings_.printPlan = [&](const std::string& text) { printed += text; };
    ProjectWorker worker = Worker();
    EXPECT_TRUE(worker.RunCycle()) << log_.Dump();
    EXPECT_NE(printed.find("  delete on server RootFolder\\gone.txt\n"
                           "  download RootFolder\\kept.txt\n"
                           "  download RootFolder\\new.txt (new on server)\n"),
              std::string::npos)
        << printed;
    EXPECT_EQ(dir_.Read("Config/Scanresult_P.xml"), local);
    EXPECT_EQ(dir_.Read("Config/Server_P.xml"), server);
    EXPECT_EQ(dir_.Read("Config/Scanresult_P.xml.old"), "older local");
    EXPECT_EQ(dir_.Read("Config/Server_P.xml.old"), "older server");
    EXPECT_EQ(dir_.Read("root/~receiving.part"), "a download of another run");
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "Temp/preview"));
    EXPECT_TRUE(server_.Deleted().empty());
    EXPECT_TRUE(server_.RequestsOf(Command::PrepareReceiveFile).empty());
    EXPECT_FALSE(std::filesystem::exists(dir_ / "root/~QuillboxRoot"));
}

TEST_F(ProjectWorkerTest, AMissingRootFailsWithoutContactingTheServer) {
    project_.rootPath = dir_ / "nowhere";
    ProjectWorker worker = Worker();
    EXPECT_FALSE(worker.RunCycle());
    EXPECT_FALSE(worker.RunCycle());
    EXPECT_EQ(server_.Connections(), 0);
    EXPECT_EQ(log_.Count("project 'P' cannot open root folder", kLogWarning), 1);
}

TEST_F(ProjectWorkerTest, ADownloadCutShortLeavesTheLocalFileAsItWas) {
    dir_.Write("root/doc.txt", "local content");
    ASSERT_TRUE(platform::fs::SetLastWriteTime(dir_ / "root/doc.txt", T));
    ProjectWorker worker = Worker();
    ASSERT_TRUE(worker.RunLocalScan());
    ASSERT_TRUE(support::WriteScanResult(folders_.ServerResultPath("P"),
                                         {{"RootFolder", {F("doc.txt", T + 100)}}}));
    server_.SetFileArchive("RootFolder", "doc.txt", Zip(std::string(5000, 'n')));
    server_.Script(Command::FileTX, quillbox::test::FakeServer::Behaviour::CutBlockShort);

    auto session = project_.Session();
    ASSERT_TRUE(session->ConnectAndLogin("P", "u", "pw", "ws"));
    SessionSyncRemote remote(*session);
    EXPECT_FALSE(worker.DoSync(remote));
    EXPECT_EQ(dir_.Read("root/doc.txt"), "local content");
    EXPECT_EQ(platform::fs::GetLastWriteTime(dir_ / "root/doc.txt"), T);
}

TEST_F(ProjectWorkerTest, AFileTheServerRefusesFailsAloneAndTheNextArrivesInTheSameCycle) {
    ServeResult({{"RootFolder", {F("a.txt", T), F("b.txt", T)}}});
    server_.SetFileArchive("RootFolder", "a.txt", Zip("a"));
    server_.SetFileArchive("RootFolder", "b.txt", Zip("b"));
    // A request left without answer is how the server refuses one.
    server_.Script(Command::PrepareReceiveFile, quillbox::test::FakeServer::Behaviour::Silent, 1);
    ProjectWorker worker = Worker();
    EXPECT_FALSE(worker.RunCycle());  // the cycle tells the truth
    EXPECT_FALSE(std::filesystem::exists(dir_ / "root/a.txt"));
    EXPECT_EQ(dir_.Read("root/b.txt"), "b");
    EXPECT_TRUE(
        log_.Has("file RootFolder\\a.txt could not be downloaded (Network: no answer "
                 "from server for command PrepareReceiveFile: no answer within 2 s), the "
                 "synchronisation goes on with the next file",
                 kLogWarning))
        << log_.Dump();
    EXPECT_EQ(server_.RequestsOf(Command::Logout).size(), 1u);
    // The next cycle brings it.
    project_.SetSession(NewSession());
    EXPECT_TRUE(worker.RunCycle()) << log_.Dump();
    EXPECT_EQ(dir_.Read("root/a.txt"), "a");
}

TEST_F(ProjectWorkerTest, ACycleThatDoesNotGetThroughKeepsTheResultsBeforeForTheNext) {
    ServeResult({{"RootFolder", {F("keep.txt", T)}}});
    dir_.Write("root/keep.txt", "k");
    ASSERT_TRUE(platform::fs::SetLastWriteTime(dir_ / "root/keep.txt", T));
    ProjectWorker worker = Worker();
    ASSERT_TRUE(worker.RunCycle()) << log_.Dump();
    const std::string local = dir_.Read("Config/Scanresult_P.xml");
    const std::string server = dir_.Read("Config/Server_P.xml");

    // A file gone here since, while the server cannot be asked: the result that still lists it
    // stays the one the next cycle compares with, so the deletion is not lost.
    std::filesystem::remove(dir_ / "root/keep.txt");
    server_.Script(Command::PrepareXMLFile, quillbox::test::FakeServer::Behaviour::Refuse, 1);
    project_.SetSession(NewSession());
    EXPECT_FALSE(worker.RunCycle());
    EXPECT_EQ(dir_.Read("Config/Scanresult_P.xml"), local);

    // Three files the server does not answer for: the connection counts as lost, the rest waits
    // (the local deletion among it is tried again next time), and the server's result before
    // stays for the server's deletions not yet carried out.
    ServeResult({{"RootFolder", {F("x", T), F("y", T), F("z", T), F("keep.txt", T)}}});
    for (const char* name : {"x", "y", "z"}) {
        server_.SetFileArchive("RootFolder", name, Zip(name));
    }
    server_.Script(Command::PrepareReceiveFile, quillbox::test::FakeServer::Behaviour::Silent, 3);
    project_.SetSession(NewSession());
    EXPECT_FALSE(worker.RunCycle());
    EXPECT_EQ(dir_.Read("Config/Server_P.xml"), server);
    EXPECT_TRUE(server_.Deleted().empty());
    EXPECT_NE(dir_.Read("Config/Scanresult_P.xml").find("keep.txt"), std::string::npos);

    project_.SetSession(NewSession());
    EXPECT_TRUE(worker.RunCycle()) << log_.Dump();
    ASSERT_EQ(server_.Deleted().size(), 1u);
    EXPECT_EQ(server_.Deleted()[0].file, "keep.txt");
    EXPECT_EQ(dir_.Read("root/z"), "z");
}

// A local change that did not reach the server (its upload failed, or the folder is read-only
// there) is still the change of the next cycle: the local result keeps the time of the last
// synchronisation for it, so its older time does not make the server's copy come back over it.
TEST_F(ProjectWorkerTest, AChangeThatDidNotReachTheServerIsStillAChangeNextCycle) {
    ServeResult({{"RootFolder", {F("f.txt", T, true)}}, {"R", {F("r.txt", T, false)}}});
    for (const char* rel : {"root/f.txt", "root/R/r.txt"}) {
        dir_.Write(rel, "synced");
        ASSERT_TRUE(platform::fs::SetLastWriteTime(dir_ / rel, T));
    }
    ProjectWorker worker = Worker();
    ASSERT_TRUE(worker.RunCycle()) << log_.Dump();
    for (const char* rel : {"root/f.txt", "root/R/r.txt"}) {
        dir_.Write(rel, "older edit");
        ASSERT_TRUE(platform::fs::SetLastWriteTime(dir_ / rel, T - 100));
    }
    server_.SetFileArchive("RootFolder", "f.txt", Zip("synced"));
    server_.SetFileArchive("R", "r.txt", Zip("synced"));
    server_.Script(Command::PrepareTransmitFile, quillbox::test::FakeServer::Behaviour::Silent, 1);
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        project_.SetSession(NewSession());
        EXPECT_EQ(worker.RunCycle(), cycle > 0) << log_.Dump();
        EXPECT_EQ(dir_.Read("root/f.txt"), "older edit");
        EXPECT_EQ(dir_.Read("root/R/r.txt"), "older edit");
    }
    EXPECT_TRUE(server_.RequestsOf(Command::PrepareReceiveFile).empty());
    EXPECT_EQ(server_.RequestsOf(Command::PrepareTransmitFile).size(), 2u);
    EXPECT_EQ(log_.Count("no write access on server for R\\r.txt, file will not be updated"), 2);
}

TEST_F(ProjectWorkerTest, UnreadableResultsFailDoSyncWithTheirWarning) {
    ProjectWorker worker = Worker();
    class NoRemote : public SyncRemote {
        bool DownloadFile(const std::string&, const std::string&, std::uint64_t) override {
            return false;
        }
        bool UploadFile(const std::string&, const std::string&, std::uint64_t,
                        std::int64_t) override {
            return false;
        }
        bool DeleteServerFile(const std::string&, const std::string&) override { return false; }
    } none;
    EXPECT_FALSE(worker.DoSync(none));
    EXPECT_TRUE(log_.Has("DoSync: unable to read server XML for project 'P'", kLogWarning));
    ASSERT_TRUE(support::WriteScanResult(folders_.ServerResultPath("P"), {}));
    EXPECT_FALSE(worker.DoSync(none));
    EXPECT_TRUE(log_.Has("DoSync: unable to read client XML for project 'P'", kLogWarning));
}

TEST_F(ProjectWorkerTest, TheThreadRunsACyclePerTriggerAndStopsOnRequest) {
    ServeResult({});
    std::atomic<int> cycles{0};
    platform::Event done;
    ProjectWorker worker(&project_, log_.Target(), lock_, shutdown_, settings_, [&](bool ok) {
        if (ok) {
            ++cycles;
        }
        done.Set();
    });
    ASSERT_TRUE(worker.Start());
    worker.Trigger();
    ASSERT_TRUE(done.Wait(30000));
    dir_.Write("Temp/P.zip", "left over");
    dir_.Write("Temp/transfer.dat", "left over");
    worker.Stop();
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(cycles.load(), 1);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Temp/P.zip"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Temp/transfer.dat"));
    EXPECT_TRUE(log_.Has("Starting project 'P'; Rootpath: " + project_.rootPath, kLogInfo));
    EXPECT_TRUE(log_.Has("Worker thread starting project 'P'", kLogInfo));
}

TEST_F(ProjectWorkerTest, AWorkerWithoutProjectOrLogDoesNotStart) {
    ProjectWorker noProject(nullptr, log_.Target(), lock_, shutdown_, settings_);
    EXPECT_FALSE(noProject.Start());
    EXPECT_TRUE(log_.Has("Project data is not available, Handler cannot start!", kLogError));
    ProjectWorker noLog(&project_, LogTarget(), lock_, shutdown_, settings_);
    EXPECT_FALSE(noLog.Start());
}

TEST(SyncLockTest, ASecondHolderWaitsUntilTheFirstReleases) {
    SyncLock lock;
    ASSERT_FALSE(lock.Acquire({1, 1}));  // free: taken without waiting
    std::atomic<bool> secondHolds{false};
    bool waited = false;
    std::thread second([&] {
        waited = lock.Acquire({1, 1});
        secondHolds = true;
        lock.Release();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(secondHolds.load());
    lock.Release();
    second.join();
    EXPECT_TRUE(secondHolds.load());
    EXPECT_TRUE(waited);
    EXPECT_FALSE(lock.IsHeld());
}

}  // namespace
}  // namespace quillbox::client
