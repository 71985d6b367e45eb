// The replacement of the server configuration by an upload: merged settings, exactly the
// upload's projects, the three backups, and the sorting of uploaded files.
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "server/admin/ConfigurationBackup.h"
#include "server/admin/ConfigurationReplacement.h"
#include "server/admin/UploadedConfigFile.h"
#include "server/model/ServerConfiguration.h"
#include "support/TempDir.h"
#include "tests/server/SweepTestSupport.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::server {
namespace {

namespace fs = std::filesystem;

std::string Project(int n, const std::string& name, const std::string& open = "") {
    const std::string tag = "Project" + std::to_string(n);
    return "<" + (open.empty() ? tag : open) + "><Projectname>" + name +
           "</Projectname><Rootpath>.\\Rootfolder\\" + name +
           "</Rootpath><Group1><Groupname>staff</Groupname></Group1><User1><Username>u" + name +
           "</Username><Realname>R</Realname><Password>h</Password><Useremail>e</Useremail>"
           "<Group1>staff</Group1></User1></" +
           tag + ">";
}

std::string Config(const std::string& general, const std::string& projects,
                   const std::string& before = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuillboxServer_Config>" + before +
           "<General>" + general + "</General>" + projects + "</QuillboxServer_Config>\n";
}

const std::string kRunningGeneral =
    "<CustomerInstallation>TRUE</CustomerInstallation><GlobalKey>running-key</GlobalKey>"
    "<ActivateRemote>TRUE</ActivateRemote><PasswordRemote>running-hash</PasswordRemote>"
    "<ActivateUserPrivileges>FALSE</ActivateUserPrivileges><LogLevel>Error</LogLevel>"
    "<LogUserActivity>TRUE</LogUserActivity><ScanIntervallProjects>7</ScanIntervallProjects>"
    "<ScanIntervallUserrights>8</ScanIntervallUserrights><TCPIPListenPort>50123</TCPIPListenPort>"
    "<DeleteEmptyFolders>FALSE</DeleteEmptyFolders><Extra>kept</Extra>";

// An upload that differs in every setting and lacks LogUserActivity.
const std::string kUploadGeneral =
    "<CustomerInstallation>FALSE</CustomerInstallation><GlobalKey>upload-key</GlobalKey>"
    "<ActivateRemote>FALSE</ActivateRemote><PasswordRemote>upload-hash</PasswordRemote>"
    "<ActivateUserPrivileges>TRUE</ActivateUserPrivileges><LogLevel>Info</LogLevel>"
    "<ScanIntervallProjects>9</ScanIntervallProjects>"
    "<ScanIntervallUserrights>3</ScanIntervallUserrights><TCPIPListenPort>1</TCPIPListenPort>"
    "<DeleteEmptyFolders>TRUE</DeleteEmptyFolders><Extra>from-upload</Extra>";

class ReplacementTest : public ::testing::Test {
  protected:
    ReplacementTest() { clock.Set(test::LocalTimeAt(2017, 3, 7, 14, 5, 9)); }

    std::string configPath() const { return dir / "Config/QuillboxServer.xml"; }
    std::string uploadPath() const { return dir / "Temp/QuillboxServer.xml"; }
    std::string backup(const char* suffix) const {
        return dir / ("Backup/2017-03-07_14-05-09_01_" + std::string(suffix));
    }

    void Files(const std::string& running, const std::string& upload) {
        dir.Write("Config/QuillboxServer.xml", running);
        dir.Write("Temp/QuillboxServer.xml", upload);
    }

    bool Replace() {
        ConfigurationReplacement replacement(clock, log.Target(), configPath(), dir / "Backup");
        return replacement.Replace(document, uploadPath());
    }

    LoadedConfiguration Reload() const {
        XmlConfigDocument doc;
        return LoadServerConfiguration(doc, configPath());
    }

    std::vector<std::string> ProjectNames() const {
        std::vector<std::string> out;
        const LoadedConfiguration loaded = Reload();
        for (const auto& p : *loaded.projects) {
            out.push_back(p->name);
        }
        return out;
    }

    quillbox::test::TempDir dir;
    test::FakeClock clock;
    test::LogQueue log;
    XmlConfigDocument document;
};

unsigned Mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

TEST_F(ReplacementTest, TakesSixSettingsAndTheProjectsOfTheUpload) {
    Files(Config(kRunningGeneral, Project(1, "OldA") + Project(2, "OldB")),
          Config(kUploadGeneral, Project(1, "A") + Project(2, "B") + Project(3, "C")));
    const std::string uploaded = dir.Read("Temp/QuillboxServer.xml");
    ASSERT_TRUE(Replace());

    EXPECT_EQ(ProjectNames(), (std::vector<std::string>{"A", "B", "C"}));
    const ServerSettings s = Reload().settings;
    // Kept from the running file.
    EXPECT_EQ(s.globalKey, "running-key");
    EXPECT_TRUE(s.activateRemote);
    EXPECT_EQ(s.passwordRemote, "running-hash");
    EXPECT_EQ(s.tcpipListenPort, 50123);
    EXPECT_TRUE(s.customerInstallation);
    // Taken from the upload; the missing LogUserActivity becomes an empty element (false).
    EXPECT_EQ(s.logLevel, 2);
    EXPECT_TRUE(s.activateUserPrivileges);
    EXPECT_FALSE(s.logUserActivity);
    EXPECT_EQ(s.scanIntervallProjects, 9);
    EXPECT_EQ(s.scanIntervallUserrights, 3);
    EXPECT_TRUE(s.deleteEmptyFolders);

    XmlConfigDocument merged;
    ASSERT_TRUE(merged.Load(configPath()));
    EXPECT_EQ(merged.GetText({kServerConfigRoot, "General"}, "Extra"), "kept");
    EXPECT_NE(dir.Read("Config/QuillboxServer.xml").find("<LogUserActivity"), std::string::npos);
    // The project elements come whole, users and groups included.
    EXPECT_EQ(merged.GetText({kServerConfigRoot, "Project2", "User1"}, "Username"), "uB");

    // The running document now holds the new file.
    EXPECT_EQ(document.GetText({kServerConfigRoot, "Project3"}, "Projectname"), "C");
    EXPECT_EQ(document.GetText({kServerConfigRoot, "General"}, "LogLevel"), "Info");

    // Three backups with the stamp of the replacement; the upload is gone from Temp.
    EXPECT_NE(dir.Read("Backup/2017-03-07_14-05-09_01_ServerConfig_old.xml").find("OldA"),
              std::string::npos);
    EXPECT_EQ(dir.Read("Backup/2017-03-07_14-05-09_01_ServerConfig_New.xml"),
              dir.Read("Config/QuillboxServer.xml"));
    EXPECT_EQ(dir.Read("Backup/2017-03-07_14-05-09_01_ServerConfig_Download.xml"), uploaded);
    EXPECT_FALSE(fs::exists(uploadPath()));
    for (const char* suffix :
         {ConfigurationBackup::kOld, ConfigurationBackup::kNew, ConfigurationBackup::kDownload}) {
        EXPECT_EQ(Mode(backup(suffix)), 0600u) << suffix;
    }
    EXPECT_EQ(Mode(dir / "Backup"), 0700u);
    EXPECT_EQ(Mode(configPath()), 0600u);

    const auto entries = log.Drain();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "Server config updated");
    EXPECT_EQ(entries[0].level, kLogWarning);
}

struct ProjectCase {
    const char* name;
    std::string running;
    std::string upload;
    std::vector<std::string> expected;
};

class ReplacementProjectsTest : public ReplacementTest,
                                public ::testing::WithParamInterface<ProjectCase> {};

void PrintTo(const ProjectCase& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(ReplacementProjectsTest, ServerHasExactlyTheUploadsReadableProjects) {
    const ProjectCase& c = GetParam();
    Files(c.running, c.upload);
    ASSERT_TRUE(Replace());
    EXPECT_EQ(ProjectNames(), c.expected);
    EXPECT_EQ(Reload().settings.globalKey, "running-key");
}

INSTANTIATE_TEST_SUITE_P(
    Projects, ReplacementProjectsTest,
    ::testing::Values(ProjectCase{"OneAndThreeKeepOne",
                                  Config(kRunningGeneral, Project(1, "OldA")),
                                  Config(kUploadGeneral, Project(1, "A") + Project(3, "C")),
                                  {"A"}},
                      ProjectCase{"FewerThanBefore",
                                  Config(kRunningGeneral, Project(1, "OldA") + Project(2, "OldB") +
                                                              Project(3, "OldC")),
                                  Config(kUploadGeneral, Project(1, "A")),
                                  {"A"}},
                      // An old element behind a gap would follow the upload's projects once the gap
                      // is filled.
                      ProjectCase{"OldElementBehindAGap",
                                  Config(kRunningGeneral, Project(1, "OldA") + Project(4, "OldD")),
                                  Config(kUploadGeneral,
                                         Project(1, "A") + Project(2, "B") + Project(3, "C")),
                                  {"A", "B", "C"}},
                      // An old, nameless element in front of General would hide the upload's one.
                      ProjectCase{"OldElementInFrontOfGeneral",
                                  Config(kRunningGeneral, Project(1, "OldA"),
                                         "<Project2><Projectname></Projectname></Project2>"),
                                  Config(kUploadGeneral, Project(1, "A") + Project(2, "B")),
                                  {"A", "B"}},
                      // Start tags that are not found as text take nothing over.
                      ProjectCase{"StartTagWithAttributes",
                                  Config(kRunningGeneral, Project(1, "OldA")),
                                  Config(kUploadGeneral, Project(1, "A", "Project1 id=\"1\"")),
                                  {}},
                      ProjectCase{"UploadWithoutProjects",
                                  Config(kRunningGeneral, Project(1, "OldA")),
                                  Config(kUploadGeneral, ""),
                                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReplacementTest, NothingChangesWhenEitherFileCannotBeLoaded) {
    struct Case {
        const char* name;
        std::string running, upload;
    };
    const Case cases[] = {
        {"BrokenUpload", Config(kRunningGeneral, Project(1, "OldA")), "<QuillboxServer_Config>"},
        {"BrokenRunning", "<QuillboxServer_Config><General>",
         Config(kUploadGeneral, Project(1, "A"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Files(c.running, c.upload);
        EXPECT_FALSE(Replace());
        EXPECT_EQ(dir.Read("Config/QuillboxServer.xml"), c.running);
        EXPECT_EQ(dir.Read("Temp/QuillboxServer.xml"), c.upload);
        EXPECT_FALSE(fs::exists(dir / "Backup/2017-03-07_14-05-09_01_ServerConfig_old.xml"));
        EXPECT_TRUE(log.Drain().empty());
    }
}

TEST_F(ReplacementTest, FailedReplacementLeavesTheRunningDocumentAlone) {
    Files("<QuillboxServer_Config><General>", Config(kUploadGeneral, Project(1, "A")));
    dir.Write("Other.xml", Config(kRunningGeneral, Project(1, "Mine")));
    ASSERT_TRUE(document.Load(dir / "Other.xml"));
    EXPECT_FALSE(Replace());
    EXPECT_TRUE(document.IsLoaded());
    EXPECT_EQ(document.GetText({kServerConfigRoot, "Project1"}, "Projectname"), "Mine");
}

TEST(ConfigurationBackupTest, StampIsTheIsoDateAndTime) {
    EXPECT_EQ(ConfigurationBackup::Stamp(test::LocalTimeAt(2017, 3, 7, 14, 5, 9)),
              "2017-03-07_14-05-09");
    EXPECT_EQ(ConfigurationBackup::Stamp(test::LocalTimeAt(2026, 12, 31, 23, 59, 58)),
              "2026-12-31_23-59-58");
}

// Names sort by time, and within one second by the order they were made; none is overwritten.
TEST(ConfigurationBackupTest, BackupsOfOneSecondAreCountedAndMissingSourceCopiesNothing) {
    quillbox::test::TempDir dir;
    test::FakeClock clock;
    clock.Set(test::LocalTimeAt(2026, 1, 2, 3, 4, 5));
    ConfigurationBackup backup(clock, dir / "Backup");
    std::vector<std::string> made;
    for (const char* content : {"first", "second", "third"}) {
        dir.Write("a.xml", content);
        made.push_back(backup.Copy(dir / "a.xml", "X.xml"));
    }
    clock.Set(test::LocalTimeAt(2026, 1, 2, 3, 4, 6));
    dir.Write("a.xml", "later");
    made.push_back(backup.Copy(dir / "a.xml", "X.xml"));
    EXPECT_EQ(made, (std::vector<std::string>{dir / "Backup\\2026-01-02_03-04-05_01_X.xml",
                                              dir / "Backup\\2026-01-02_03-04-05_02_X.xml",
                                              dir / "Backup\\2026-01-02_03-04-05_03_X.xml",
                                              dir / "Backup\\2026-01-02_03-04-06_01_X.xml"}));
    EXPECT_TRUE(std::is_sorted(made.begin(), made.end()));
    EXPECT_EQ(dir.Read("Backup/2026-01-02_03-04-05_01_X.xml"), "first");
    EXPECT_EQ(dir.Read("Backup/2026-01-02_03-04-05_03_X.xml"), "third");
    EXPECT_EQ(backup.Copy(dir / "missing.xml", "Y.xml"), "");
}

class UploadedFileTest : public ReplacementTest {
  protected:
    UploadedFileOutcome Apply() {
        ConfigurationReplacement replacement(clock, log.Target(), configPath(), dir / "Backup");
        return ApplyUploadedConfigFile(
            uploadPath(), document, replacement,
            [this](const std::string& p) {
                rightsUpdates.push_back(p);
                return knownProject;
            },
            log.Target());
    }
    std::vector<std::string> rightsUpdates;
    bool knownProject = true;
};

TEST_F(UploadedFileTest, SortsTheUploadByItsMarkers) {
    struct Case {
        const char* name;
        std::string upload;
        UploadedFileKind kind;
    };
    const Case cases[] = {
        {"Configuration", Config(kUploadGeneral, Project(1, "A")),
         UploadedFileKind::ServerConfiguration},
        {"Rights",
         "<UserRights><Projectname>A</Projectname><Folder1><Foldername>Rootfolder</Foldername>"
         "</Folder1></UserRights>",
         UploadedFileKind::RightsFile},
        {"ConfigurationWithoutGlobalKey", Config("<LogLevel>Info</LogLevel>", Project(1, "A")),
         UploadedFileKind::Neither},
        {"RightsWithoutProject", "<UserRights><Projectname/></UserRights>",
         UploadedFileKind::Neither},
        {"OtherRoot", "<Something><Projectname>A</Projectname></Something>",
         UploadedFileKind::Neither},
        {"NotXml", "plain text", UploadedFileKind::Neither},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("Temp/QuillboxServer.xml", c.upload);
        EXPECT_EQ(ClassifyUploadedFile(uploadPath()), c.kind);
    }
    EXPECT_EQ(ClassifyUploadedFile(dir / "Temp/missing.xml"), UploadedFileKind::Neither);
}

TEST_F(UploadedFileTest, ConfigurationIsReplacedAndAsksForARestart) {
    Files(Config(kRunningGeneral, Project(1, "OldA")), Config(kUploadGeneral, Project(1, "A")));
    EXPECT_EQ(Apply(), UploadedFileOutcome::ConfigurationReplaced);
    EXPECT_EQ(ProjectNames(), std::vector<std::string>{"A"});
    EXPECT_TRUE(rightsUpdates.empty());
}

TEST_F(UploadedFileTest, RightsFileGoesToTheRightsUpdate) {
    const std::string running = Config(kRunningGeneral, Project(1, "OldA"));
    Files(running, "<UserRights><Projectname>OldA</Projectname></UserRights>");
    EXPECT_EQ(Apply(), UploadedFileOutcome::RightsUpdated);
    EXPECT_EQ(rightsUpdates, std::vector<std::string>{uploadPath()});
    EXPECT_EQ(dir.Read("Config/QuillboxServer.xml"), running);
}

TEST_F(UploadedFileTest, AnythingElseStaysInTempAndIsNamedInAWarning) {
    const std::string running = Config(kRunningGeneral, Project(1, "OldA"));
    struct Case {
        const char* upload;
        bool knownProject;
        const char* warning;
    };
    const Case cases[] = {
        {"<Notes>nothing to apply</Notes>", true,
         "Uploaded file QuillboxServer.xml not applied: it is neither a server configuration"},
        {"not XML at all", true, "it is neither a server configuration"},
        {"<UserRights><Projectname>Nope</Projectname></UserRights>", false,
         "Uploaded rights file QuillboxServer.xml not applied: the server has no project 'Nope'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.upload);
        Files(running, c.upload);
        log.Drain();
        knownProject = c.knownProject;
        EXPECT_EQ(Apply(), UploadedFileOutcome::Ignored);
        EXPECT_TRUE(fs::exists(uploadPath()));
        EXPECT_EQ(dir.Read("Config/QuillboxServer.xml"), running);
        EXPECT_FALSE(fs::exists(dir / "Backup"));
        const auto lines = log.Drain();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, kLogWarning);
        EXPECT_NE(lines[0].text.find(c.warning), std::string::npos) << lines[0].text;
    }
}

}  // namespace
}  // namespace quillbox::server
