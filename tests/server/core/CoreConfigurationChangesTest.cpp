// The core's side of the configuration changes that connections hand over: new password
// hashes stored in the file and in memory, and uploaded XML files sorted and applied.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "common/crypto/Credentials.h"
#include "platform/FileLock.h"
#include "platform/Tcp.h"
#include "protocol/ClientSession.h"
#include "server/core/ServerCore.h"
#include "server/core/ServerCoreMessages.h"
#include "server/model/ServerPaths.h"
#include "server/session/PasswordChangeRecords.h"
#include "support/QuietReporter.h"
#include "support/ServerConfigXml.h"
#include "support/StoredForms.h"
#include "support/TempDir.h"
#include "tests/server/ServerTestSupport.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::server {
namespace {

namespace fs = std::filesystem;

constexpr const char* kGlobalKey = "core-changes-key";

using quillbox::test::IsNewFormOf;
using quillbox::test::ProjectXml;

std::string Config(const std::string& general, const std::string& projects) {
    return quillbox::test::ServerConfigXml("<GlobalKey>" + std::string(kGlobalKey) +
                                               "</GlobalKey><TCPIPListenPort>0</TCPIPListenPort>" +
                                               general,
                                           projects);
}

class CoreConfigurationChangesTest : public ::testing::Test {
  protected:
    CoreConfigurationChangesTest()
        : workdir_(dir_.path()), clock_(test::At(2026, 9, 10, 8, 7, 6)) {}

    void StartCore(const std::string& config) {
        dir_.Write("Config/QuillboxServer.xml", config);
        ServerCoreOptions o;
        o.clock = &clock_;
        o.runTimer = false;
        core_ = std::make_unique<ServerCore>(o);
        core_->Start();
        ASSERT_TRUE(Running());
    }
    bool Running() {
        return PumpUntil([&] { return core_->CurrentState() == ServerCore::State::Running; });
    }
    bool PumpUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 1000 && !done(); ++i) {
            core_->ProcessMessage(10);
        }
        return done();
    }
    // Posts and handles everything that is queued.
    void Post(SessionNotice notice) {
        ASSERT_TRUE(core_->Target().Post(std::move(notice)));
        while (core_->ProcessMessage(0)) {
        }
    }
    std::string FileText(int depth, const char* key, const char* a, const char* b = "") const {
        XmlConfigDocument doc;
        EXPECT_TRUE(doc.Load(".\\Config\\QuillboxServer.xml"));
        return doc.GetText(XmlPath{"QuillboxServer_Config", a, b}.Leading(depth), key);
    }
    ServerUser& UserOf(int project) { return *core_->Projects()->At(project).users[0]; }
    // A remote login over TCP on a connection taken over now. A refused login is only seen as
    // the missing answer, hence the short wait for it.
    bool RemoteLogin(const std::string& password, int timeoutMs = 5000) {
        protocol::ClientSessionSettings s;
        s.serverAddress = "127.0.0.1";
        s.serverPort = core_->ListenPort();
        s.globalKey = kGlobalKey;
        s.commandTimeoutMs = timeoutMs;
        protocol::ClientSession session(s, std::make_unique<quillbox::test::QuietReporter>(),
                                        protocol::SessionPolicy::Remote());
        // The core thread is this one: accept and hand over while the session waits.
        bool ok = false;
        std::atomic<bool> finished{false};
        std::thread peer([&] {
            ok = session.Connect() && session.LoginRemote(password);
            session.CloseConnection();
            finished = true;
        });
        PumpUntil([&] { return finished.load(); });
        peer.join();
        return ok;
    }
    std::vector<std::string> BackupNames() const {
        std::vector<std::string> names;
        if (fs::is_directory(dir_ / "Backup")) {
            for (const auto& e : fs::directory_iterator(dir_ / "Backup")) {
                names.push_back(e.path().filename().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    quillbox::test::TempDir dir_;
    quillbox::test::ScopedWorkdir workdir_;
    test::FakeClock clock_;
    std::unique_ptr<ServerCore> core_;
};

TEST_F(CoreConfigurationChangesTest, ANewRemotePasswordIsStoredAndServesTheNextConnections) {
    StartCore(Config("<ActivateRemote>TRUE</ActivateRemote><PasswordRemote>" +
                         HashPassword("old-remote") + "</PasswordRemote>",
                     ProjectXml(1, "Alpha", "ann", "ann-pw")));
    Post(RemotePasswordRecord{"new-remote"});
    EXPECT_TRUE(IsNewFormOf(FileText(2, "PasswordRemote", "General"), "new-remote"));
    EXPECT_TRUE(IsNewFormOf(core_->Settings().passwordRemote, "new-remote"));
    EXPECT_EQ(fs::status(dir_ / "Config/QuillboxServer.xml").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(RemoteLogin("new-remote"));
    EXPECT_FALSE(RemoteLogin("old-remote", 500));
    // And after a restart, from the file.
    core_->Restart();
    ASSERT_TRUE(Running());
    EXPECT_TRUE(RemoteLogin("new-remote"));
}

TEST_F(CoreConfigurationChangesTest, WithoutThePasswordRemoteElementTheChangeLastsUntilARestart) {
    StartCore(Config("<ActivateRemote>TRUE</ActivateRemote>", ""));
    const std::string before = dir_.Read("Config/QuillboxServer.xml");
    Post(RemotePasswordRecord{"new-remote"});
    EXPECT_EQ(dir_.Read("Config/QuillboxServer.xml"), before);
    EXPECT_TRUE(IsNewFormOf(core_->Settings().passwordRemote, "new-remote"));
}

TEST_F(CoreConfigurationChangesTest, AUserPasswordIsStoredBelowItsOwnProjectAndUser) {
    StartCore(Config(
        "", ProjectXml(1, "Alpha", "ann", "alpha-pw") + ProjectXml(2, "Beta", "ann", "beta-pw")));
    Post(UserPasswordRecord{"changed", core_->Projects(), &UserOf(1), "Beta", "ann"});
    EXPECT_TRUE(IsNewFormOf(FileText(3, "Password", "Project2", "User1"), "changed"));
    EXPECT_EQ(FileText(3, "Password", "Project1", "User1"), HashPassword("alpha-pw"));
    EXPECT_EQ(fs::status(dir_ / "Config/QuillboxServer.xml").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(IsNewFormOf(UserOf(1).PasswordHash(), "changed"));
    EXPECT_EQ(UserOf(0).PasswordHash(), HashPassword("alpha-pw"));
}

TEST_F(CoreConfigurationChangesTest, AUserPasswordSentBeforeARestartReachesTheSameUserAfterIt) {
    StartCore(Config("", ProjectXml(1, "Alpha", "ann", "alpha-pw")));
    UserPasswordRecord record{"changed", core_->Projects(), &UserOf(0), "Alpha", "ann"};
    core_->Restart();
    ASSERT_TRUE(Running());
    Post(std::move(record));
    EXPECT_TRUE(IsNewFormOf(FileText(3, "Password", "Project1", "User1"), "changed"));
    EXPECT_TRUE(IsNewFormOf(UserOf(0).PasswordHash(), "changed"));
}

TEST_F(CoreConfigurationChangesTest, APasswordChangeKeepsWhatAnAdministratorWroteMeanwhile) {
    StartCore(Config(
        "", ProjectXml(1, "Alpha", "ann", "alpha-pw") + ProjectXml(2, "Beta", "bob", "beta-pw")));
    UserPasswordRecord record{"changed", core_->Projects(), &UserOf(1), "Beta", "bob"};
    // Written by an administration command before the server reloads: Alpha is gone, so Beta
    // is Project1 now, and a project Gamma was added.
    dir_.Write("Config/QuillboxServer.xml",
               Config("", ProjectXml(1, "Beta", "bob", "beta-pw") +
                              ProjectXml(2, "Gamma", "gil", "gamma-pw")));
    Post(std::move(record));
    EXPECT_EQ(FileText(2, "Projectname", "Project2"), "Gamma");
    EXPECT_TRUE(IsNewFormOf(FileText(3, "Password", "Project1", "User1"), "changed"));
    EXPECT_EQ(FileText(3, "Password", "Project2", "User1"), HashPassword("gamma-pw"));
    EXPECT_TRUE(IsNewFormOf(UserOf(1).PasswordHash(), "changed"));

    // A file that cannot be read is left for its owner; the new password lasts until a stop.
    dir_.Write("Config/QuillboxServer.xml", "<QuillboxServer_Config>");
    Post(RemotePasswordRecord{"new-remote"});
    EXPECT_EQ(dir_.Read("Config/QuillboxServer.xml"), "<QuillboxServer_Config>");
    EXPECT_TRUE(IsNewFormOf(core_->Settings().passwordRemote, "new-remote"));
}

// A log-in with an old stored form hands the password over for its new form; it is stored only
// while the old form it replaces is still the stored one, in memory and in the file.
TEST_F(CoreConfigurationChangesTest, AnOldFormIsReplacedOnlyWhileItIsStillStored) {
    const std::string oldRemote = HashPassword("remote-pw");
    StartCore(Config(
        "<ActivateRemote>TRUE</ActivateRemote><PasswordRemote>" + oldRemote + "</PasswordRemote>",
        ProjectXml(1, "Alpha", "ann", "ann-pw") + ProjectXml(2, "Beta", "bob", "bob-pw") +
            ProjectXml(3, "Gamma", "gil", "gil-pw")));
    Post(UserPasswordRecord{"ann-pw", core_->Projects(), &UserOf(0), "Alpha", "ann",
                            HashPassword("ann-pw")});
    EXPECT_TRUE(IsNewFormOf(FileText(3, "Password", "Project1", "User1"), "ann-pw"));
    EXPECT_TRUE(IsNewFormOf(UserOf(0).PasswordHash(), "ann-pw"));

    // Changed since the log-in, in memory: nothing is stored.
    Post(UserPasswordRecord{"bob-pw", core_->Projects(), &UserOf(1), "Beta", "bob",
                            HashPassword("earlier-pw")});
    EXPECT_EQ(FileText(3, "Password", "Project2", "User1"), HashPassword("bob-pw"));
    EXPECT_EQ(UserOf(1).PasswordHash(), HashPassword("bob-pw"));

    // Changed in the file by an administrator, not yet loaded: the file's password stays.
    XmlConfigDocument doc;
    ASSERT_TRUE(doc.Load(".\\Config\\QuillboxServer.xml"));
    ASSERT_TRUE(doc.SetText({"QuillboxServer_Config", "Project3", "User1"}, "Password",
                            HashPassword("admin-set")));
    ASSERT_TRUE(doc.Save());
    Post(UserPasswordRecord{"gil-pw", core_->Projects(), &UserOf(2), "Gamma", "gil",
                            HashPassword("gil-pw")});
    EXPECT_EQ(FileText(3, "Password", "Project3", "User1"), HashPassword("admin-set"));
    EXPECT_EQ(UserOf(2).PasswordHash(), HashPassword("gil-pw"));

    Post(RemotePasswordRecord{"remote-pw", oldRemote});
    const std::string newRemote = core_->Settings().passwordRemote;
    EXPECT_TRUE(IsNewFormOf(newRemote, "remote-pw"));
    EXPECT_EQ(FileText(2, "PasswordRemote", "General"), newRemote);
    // A second log-in that still saw the old form changes nothing.
    Post(RemotePasswordRecord{"remote-pw", oldRemote});
    EXPECT_EQ(core_->Settings().passwordRemote, newRemote);
    EXPECT_EQ(FileText(2, "PasswordRemote", "General"), newRemote);
    EXPECT_TRUE(RemoteLogin("remote-pw"));
}

// From reading the file to writing it back an administration command holds its lock: the core
// writes nothing meanwhile, so neither loses the other's change.
TEST_F(CoreConfigurationChangesTest, NoPasswordIsWrittenWhileAnAdministrationCommandHoldsTheFile) {
    StartCore(Config("", ProjectXml(1, "Alpha", "ann", "alpha-pw")));
    const std::string before = dir_.Read("Config/QuillboxServer.xml");
    {
        const platform::FileLock command(ServerPaths{}.ConfigLockFile(), 0);
        ASSERT_TRUE(command.Held());
        Post(UserPasswordRecord{"changed", core_->Projects(), &UserOf(0), "Alpha", "ann"});
        EXPECT_EQ(dir_.Read("Config/QuillboxServer.xml"), before);
        EXPECT_TRUE(IsNewFormOf(UserOf(0).PasswordHash(), "changed"));  // until the server stops
    }
    Post(UserPasswordRecord{"changed-again", core_->Projects(), &UserOf(0), "Alpha", "ann"});
    EXPECT_TRUE(IsNewFormOf(FileText(3, "Password", "Project1", "User1"), "changed-again"));
}

TEST_F(CoreConfigurationChangesTest, AnUploadedConfigurationReplacesTheRunningOneAndRestarts) {
    StartCore(Config("<LogLevel>Error</LogLevel><PasswordRemote>keep</PasswordRemote>",
                     ProjectXml(1, "Old", "ann", "pw")));
    dir_.Write("Temp/upload.xml",
               "<?xml version=\"1.0\"?>\n<QuillboxServer_Config><General><GlobalKey>other"
               "</GlobalKey><LogLevel>Info</LogLevel><PasswordRemote>theirs</PasswordRemote>"
               "</General>" +
                   ProjectXml(1, "One", "u1", "p1") + ProjectXml(2, "Two", "u2", "p2") +
                   "</QuillboxServer_Config>\n");
    Post(ConfigFileReceived{".\\Temp\\upload.xml"});
    ASSERT_TRUE(Running());
    ASSERT_EQ(core_->Projects()->Length(), 2);
    EXPECT_EQ(core_->Projects()->At(0).name, "One");
    EXPECT_EQ(core_->Projects()->At(1).name, "Two");
    EXPECT_EQ(core_->Settings().globalKey, kGlobalKey);
    EXPECT_EQ(core_->Settings().passwordRemote, "keep");
    EXPECT_FALSE(fs::exists(dir_ / "Temp/upload.xml"));
    EXPECT_EQ(BackupNames(),
              (std::vector<std::string>{"2026-09-10_08-07-06_01_ServerConfig_Download.xml",
                                        "2026-09-10_08-07-06_01_ServerConfig_New.xml",
                                        "2026-09-10_08-07-06_01_ServerConfig_old.xml"}));
}

TEST_F(CoreConfigurationChangesTest, AnUploadedRightsFileUpdatesItsProjectAndOtherFilesStay) {
    dir_.Write("Rootfolder/Alpha/Docs/a.txt", "a");
    StartCore(Config("", ProjectXml(1, "Alpha", "ann", "pw")));
    dir_.Write("Temp/rights.xml",
               "<?xml version=\"1.0\"?><UserRights><Projectname>Alpha</Projectname><Folder1>"
               "<Foldername>Docs</Foldername><Group1><Groupname>staff</Groupname><Visible>TRUE"
               "</Visible><Write>FALSE</Write></Group1></Folder1></UserRights>");
    dir_.Write("Temp/neither.xml", "<?xml version=\"1.0\"?><Something/>");
    Post(ConfigFileReceived{".\\Temp\\rights.xml"});
    Post(ConfigFileReceived{".\\Temp\\neither.xml"});
    EXPECT_NE(dir_.Read("Rootfolder/Alpha/~Docs.xml").find("staff"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "Temp/rights.xml"));
    EXPECT_EQ(BackupNames(), std::vector<std::string>{"2026-09-10_08-07-06_01_UserRigths.xml"});
    EXPECT_TRUE(fs::exists(dir_ / "Temp/neither.xml"));
    EXPECT_EQ(core_->Projects()->At(0).name, "Alpha");
}

}  // namespace
}  // namespace quillbox::server
