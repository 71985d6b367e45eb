// The remote administration commands against the real server binary, driven by the remote
// tool's actions: the log download, a rights upload, configuration uploads that restart the
// server, a remote password change, and names that are no plain file name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "RealServerTest.h"
#include "common/crypto/Credentials.h"
#include "common/zip/ZipArchiveReader.h"
#include "common/zip/ZipStatus.h"
#include "remote/RemoteAdministration.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAdminPassword = "admin-pw";

class RemoteHandlersEndToEnd : public test::RealServerTest {
  protected:
    void SetUp() override {
        dir_.Write("Rootfolder/Alpha/Docs/a.txt", "a");
        StartServer(Config("<ActivateRemote>TRUE</ActivateRemote><PasswordRemote>" +
                               HashPassword(kAdminPassword) +
                               "</PasswordRemote><LogLevel>Info</LogLevel><LogUserActivity>yes"
                               "</LogUserActivity>",
                           Project(1, "Alpha", "ann", "ann-pw")));
    }

    remote::RemoteFields Fields(const std::string& password = kAdminPassword) const {
        return {"127.0.0.1", std::to_string(port_), kGlobalKey, password};
    }
    std::unique_ptr<remote::RemoteAdministration> Tool() {
        fs::create_directories(dir_ / "tool");
        protocol::ClientSessionSettings s;
        s.commandTimeoutMs = 5000;
        return std::make_unique<remote::RemoteAdministration>(dir_ / "tool", s);
    }
    bool Upload(const std::string& name, const std::string& content) {
        const std::string path = dir_.Write("tool/" + name, content);
        return Tool()->UploadXml(Fields(), path, name);
    }

    bool CanLogin(const std::string& project, const std::string& user, const std::string& password,
                  int timeoutMs = 5000) {
        return Session(timeoutMs)->ConnectAndLogin(project, user, password, "ws");
    }
    bool CanLoginRemote(const std::string& password, int timeoutMs = 5000) {
        auto s = Session(timeoutMs, true);
        return s->Connect() && s->LoginRemote(password);
    }
    // The restart that a replaced configuration causes: the old core's last line, then the new
    // core serving again.
    bool Restarted() {
        return FileEventuallyHas(MonthFile("Server Logbook"), "Server application terminated") &&
               WaitUntilServing();
    }

    std::string ConfigText(int depth, const char* key, const char* a) const {
        XmlConfigDocument doc;
        EXPECT_TRUE(doc.Load(dir_ / "Config/QuillboxServer.xml"));
        return doc.GetText(XmlPath{"QuillboxServer_Config", a}.Leading(depth), key);
    }
    std::vector<std::string> Files(const std::string& rel) const {
        std::vector<std::string> names;
        if (fs::is_directory(dir_ / rel)) {
            for (const auto& e : fs::directory_iterator(dir_ / rel)) {
                names.push_back(e.path().filename().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    static bool EndsWith(const std::string& s, const std::string& tail) {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    }

    std::string UploadedConfig(const std::string& projects) const {
        return test::ServerConfigXml(
            "<GlobalKey>their-key</GlobalKey><ActivateRemote>FALSE</ActivateRemote>"
            "<PasswordRemote>theirs</PasswordRemote><TCPIPListenPort>1</TCPIPListenPort>"
            "<LogLevel>Warning</LogLevel><LogUserActivity>yes</LogUserActivity>",
            projects);
    }
};

TEST_F(RemoteHandlersEndToEnd, TheLogDownloadHoldsConfigurationScanResultsAndLogsInOrder) {
    ASSERT_TRUE(Eventually([&] { return fs::exists(dir_ / "Config/Scanresult_Alpha_ann.xml"); }));
    ASSERT_TRUE(CanLogin("Alpha", "ann", "ann-pw"));  // something in the user log
    ASSERT_TRUE(FileEventuallyHas(MonthFile("Server UserLog"), "logged in"));
    const std::string target = dir_ / "tool/logs.zip";
    ASSERT_TRUE(Tool()->DownloadLogs(Fields(), target));

    ZipArchiveReader zip;
    ASSERT_EQ(zip.Open(target).Code(), kZipOk);
    std::vector<std::string> names;
    for (int i = 0; i < zip.EntryCount(); ++i) {
        names.push_back(zip.Entry(i)->name);
    }
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "QuillboxServer.xml");
    EXPECT_EQ(names[1], "Scanresult_Alpha_ann.xml");
    const std::vector<std::string> logs(names.begin() + 2, names.end());
    EXPECT_TRUE(std::is_sorted(logs.begin(), logs.end()));
    const auto inLogs = Files("logs");
    for (const auto& name : logs) {
        EXPECT_TRUE(std::find(inLogs.begin(), inLogs.end(), name) != inLogs.end()) << name;
    }
    EXPECT_TRUE(std::find(logs.begin(), logs.end(), MonthFile("Server UserLog").substr(5)) !=
                logs.end());
    // The tool has disconnected: the archive goes.
    EXPECT_TRUE(Eventually([&] { return !fs::exists(dir_ / "Temp/serverlogs.zip"); }));
}

TEST_F(RemoteHandlersEndToEnd, ARightsUploadRewritesTheRightsAndKeepsABackup) {
    ASSERT_TRUE(Upload("rights.xml",
                       "<?xml version=\"1.0\"?><UserRights><Projectname>Alpha</Projectname>"
                       "<Folder1><Foldername>Docs</Foldername><Group1><Groupname>staff"
                       "</Groupname><Visible>TRUE</Visible><Write>FALSE</Write></Group1>"
                       "</Folder1></UserRights>"));
    EXPECT_TRUE(Eventually([&] {
        const std::string rights = dir_.Read("Rootfolder/Alpha/~Docs.xml");
        return rights.find("staff") != std::string::npos;
    }));
    EXPECT_TRUE(Eventually([&] {
        const auto backups = Files("Backup");
        return backups.size() == 1 && EndsWith(backups[0], "_UserRigths.xml");
    }));
    // The upload goes right after its backup was written, on the server's own thread.
    EXPECT_TRUE(Eventually([&] { return !fs::exists(dir_ / "Temp/rights.xml"); }));
    EXPECT_TRUE(server_.Alive());
}

TEST_F(RemoteHandlersEndToEnd, AConfigurationUploadRestartsTheServerWithExactlyItsProjects) {
    ASSERT_TRUE(Upload("QuillboxServer.xml", UploadedConfig(Project(1, "One", "u1", "p1") +
                                                            Project(2, "Two", "u2", "p2") +
                                                            Project(3, "Three", "u3", "p3"))));
    ASSERT_TRUE(Restarted());
    EXPECT_TRUE(Eventually([&] { return CanLogin("One", "u1", "p1"); }));
    EXPECT_TRUE(CanLogin("Two", "u2", "p2"));
    EXPECT_TRUE(CanLogin("Three", "u3", "p3"));
    EXPECT_FALSE(CanLogin("Alpha", "ann", "ann-pw", 400));
    EXPECT_EQ(ConfigText(2, "Projectname", "Project3"), "Three");
    EXPECT_EQ(ConfigText(2, "Projectname", "Project4"), "");
    EXPECT_EQ(ConfigText(2, "GlobalKey", "General"), kGlobalKey);
    EXPECT_EQ(ConfigText(2, "ActivateRemote", "General"), "TRUE");
    // The remote log-ins of the upload gave the kept password its salted form.
    EXPECT_TRUE(test::IsNewFormOf(ConfigText(2, "PasswordRemote", "General"), kAdminPassword));
    EXPECT_EQ(ConfigText(2, "TCPIPListenPort", "General"), std::to_string(port_));
    EXPECT_EQ(ConfigText(2, "LogLevel", "General"), "Warning");
    const auto backups = Files("Backup");
    ASSERT_EQ(backups.size(), 3u);
    EXPECT_TRUE(std::any_of(backups.begin(), backups.end(), [](const std::string& b) {
        return EndsWith(b, "_ServerConfig_old.xml");
    }));
    EXPECT_TRUE(std::any_of(backups.begin(), backups.end(), [](const std::string& b) {
        return EndsWith(b, "_ServerConfig_New.xml");
    }));
    EXPECT_TRUE(std::any_of(backups.begin(), backups.end(), [](const std::string& b) {
        return EndsWith(b, "_ServerConfig_Download.xml");
    }));
    EXPECT_FALSE(fs::exists(dir_ / "Temp/QuillboxServer.xml"));
    // Still administrable with the kept remote settings.
    EXPECT_TRUE(CanLoginRemote(kAdminPassword));
}

TEST_F(RemoteHandlersEndToEnd, AConfigurationWithProjectsOneAndThreeKeepsProjectOneOnly) {
    ASSERT_TRUE(Upload("QuillboxServer.xml", UploadedConfig(Project(1, "One", "u1", "p1") +
                                                            Project(3, "Three", "u3", "p3"))));
    ASSERT_TRUE(Restarted());
    EXPECT_TRUE(Eventually([&] { return CanLogin("One", "u1", "p1"); }));
    EXPECT_FALSE(CanLogin("Three", "u3", "p3", 400));
    EXPECT_EQ(ConfigText(2, "Projectname", "Project1"), "One");
    EXPECT_EQ(ConfigText(2, "Projectname", "Project3"), "");
}

TEST_F(RemoteHandlersEndToEnd, ARemotePasswordChangeSurvivesARestart) {
    auto fields = Fields();
    ASSERT_TRUE(Tool()->Change(fields, kAdminPassword, "admin-new"));
    EXPECT_TRUE(StoredEventuallyAs({"General", "PasswordRemote"}, "admin-new"));
    ASSERT_TRUE(server_.Signal(SIGHUP));
    ASSERT_TRUE(Restarted());
    EXPECT_TRUE(Eventually([&] { return CanLoginRemote("admin-new"); }));
    EXPECT_FALSE(CanLoginRemote(kAdminPassword, 400));
}

TEST_F(RemoteHandlersEndToEnd, ConfigurationNamesThatAreNoPlainFileNameGetNoAnswer) {
    auto s = Exchange(300, true);
    ASSERT_TRUE(s->Connect());
    ASSERT_TRUE(s->GetSessionKey());
    ASSERT_TRUE(s->LoginServerRemote(kAdminPassword));
    for (const char* name : {"..", "a\\b", "a/b"}) {
        EXPECT_FALSE(s->PrepareXMLConfigFile(name)) << name;
    }
    s->CloseConnection();
    auto patient = Exchange(5000, true);
    ASSERT_TRUE(patient->Connect() && patient->GetSessionKey() &&
                patient->LoginServerRemote(kAdminPassword));
    EXPECT_TRUE(patient->PrepareXMLConfigFile("plain.xml"));
    EXPECT_FALSE(fs::exists(dir_ / "a"));
}

}  // namespace
}  // namespace quillbox
