#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FakeDistribution.h"
#include "InstallRecorder.h"
#include "InstallUnderTest.h"
#include "common/crypto/Credentials.h"
#include "setup/ServerInstallation.h"
#include "support/TempDir.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::setup {
namespace {

namespace fs = std::filesystem;

// The server's fingerprint (new with every installation: 95 characters after the identity
// hint) as FINGERPRINT.
inline std::string WithoutFingerprint(std::string text) {
    const std::string hint = "--server-identity): ";
    const std::size_t at = text.find(hint);
    if (at != std::string::npos && text.size() >= at + hint.size() + 95) {
        text.replace(at + hint.size(), 95, "FINGERPRINT");
    }
    return text;
}
std::vector<std::string> WithoutFingerprints(std::vector<std::string> texts) {
    for (std::string& t : texts) {
        t = WithoutFingerprint(t);
    }
    return texts;
}

const std::vector<std::string> kHead = {"Starting server installation....\n", "\n"};
// What a completed installation into folder says, with the test's key and port.
std::vector<std::string> CompleteTexts(const std::string& folder) {
    return {"Starting server installation....\n",
            "\n",
            "Installation folder created\n",
            "Executable files copied\n",
            "Config sub-folder created\n",
            "Root path folder created\n",
            "Default configuration copied\n",
            "XML configuration updated\n",
            "Server identity made\n",
            " \n",
            "Installation succesfully completed!\n",
            " \n",
            "To start it here: " + folder +
                "/QuillboxServer (in the desktop's notification area)\n"
                "  or " +
                folder + "/QuillboxServer --headless (in a terminal; Ctrl-C stops it)\n",
            "  or as a service: see README, \"Packages and the system service\"\n",
            "Every client needs this global key: 0123456789abcdef0123456789abcdef\n",
            "and this server identity (QuillboxSetup --client --server-identity): FINGERPRINT\n",
            "Next: install a client on each workstation (QuillboxSetup --client), with this "
            "machine's address and the port 50123\n",
            " \n",
            "Installation done \n"};
}

std::vector<std::string> Head(std::initializer_list<std::string> rest) {
    std::vector<std::string> all = kHead;
    all.insert(all.end(), rest);
    return all;
}

// A server installation with the values the tests start from, and the files it writes.
struct ServerInstall : test::InstallUnderTest<ServerInstallValues, RunServerInstallation> {
    ServerInstall() {
        values.installFolder = tmp / "Quillbox_Server";
        values.globalKey = "0123456789abcdef0123456789abcdef";
        values.port = "50123";
        values.projectName = "Handbook";
        values.rootPath = values.installFolder + "\\Rootfolder";
        values.userName = "alice";
        values.passwordHash = HashPassword("s3cret");
        values.groupName = "Writers";
        values.realName = "empty";
        values.emailAddress = "alice@example.org";
    }

    std::string ConfigFile() const { return Inst("Config/QuillboxServer.xml"); }
    std::string RootRights() const { return tmp / "Quillbox_Server/Rootfolder/~RootRights.xml"; }
    std::string DefaultConfig() const { return dist + "/config/QuillboxServer_default.xml"; }
    std::string Text(int depth, const char* key, const char* a, const char* b = "") const {
        XmlConfigDocument doc;
        EXPECT_TRUE(doc.Load(ConfigFile()));
        return doc.GetText(XmlPath{"QuillboxServer_Config", a, b}.Leading(depth), key);
    }
    std::string RightsGroupName() const {
        XmlConfigDocument doc;
        EXPECT_TRUE(doc.Load(RootRights()));
        return doc.GetText({"UserRights", "Group1"}, "Groupname");
    }
};

class ServerInstallationTest : public ::testing::Test, public ServerInstall {};

TEST_F(ServerInstallationTest, CompleteInstallationLaysOutFilesAndFillsTheConfiguration) {
    ASSERT_TRUE(Install());
    EXPECT_EQ(WithoutFingerprints(recorder.texts), CompleteTexts(values.installFolder));
    EXPECT_TRUE(recorder.questions.empty());

    for (const char* program : {"QuillboxServer", "QuillboxServerRemote", "Keyloom"}) {
        EXPECT_EQ(test::ReadFile(Inst(program)), test::StandInText(program)) << program;
        EXPECT_EQ(test::ModeOf(Inst(program)) & 0100, 0100u) << program << " stays executable";
    }
    EXPECT_FALSE(fs::exists(Inst("QuillboxClient")));
    // The server copies this one into the roots of a standard installation.
    EXPECT_EQ(test::ReadFile(Inst("~RootRights_default.xml")),
              test::ReadFile(dist + "/config/~RootRights_default.xml"));

    EXPECT_EQ(Text(2, "GlobalKey", "General"), values.globalKey);
    EXPECT_EQ(Text(2, "TCPIPListenPort", "General"), "50123");
    EXPECT_EQ(Text(2, "Projectname", "Project1"), "Handbook");
    EXPECT_EQ(Text(2, "Rootpath", "Project1"), values.rootPath);
    EXPECT_EQ(Text(3, "Groupname", "Project1", "Group1"), "Writers");
    EXPECT_EQ(Text(3, "Username", "Project1", "User1"), "alice");
    EXPECT_EQ(Text(3, "Realname", "Project1", "User1"), "empty");
    EXPECT_EQ(Text(3, "Password", "Project1", "User1"), HashPassword("s3cret"));
    EXPECT_EQ(Text(3, "Useremail", "Project1", "User1"), "alice@example.org");
    EXPECT_EQ(Text(3, "Group1", "Project1", "User1"), "Writers");
    EXPECT_EQ(RightsGroupName(), "Writers");

    // What the shipped defaults give a running server.
    XmlConfigDocument doc;
    ASSERT_TRUE(doc.Load(ConfigFile()));
    const char* root = "QuillboxServer_Config";
    EXPECT_EQ(doc.GetChoice({root, "General"}, "LogLevel", {"Error", "Warning", "Info"}, -1), 1);
    EXPECT_EQ(doc.GetInt({root, "General"}, "ScanIntervallProjects", -1), 5);
    EXPECT_TRUE(doc.GetBool({root, "General"}, "ActivateUserPrivileges", false));
    EXPECT_TRUE(doc.GetBool({root, "General"}, "CustomerInstallation", false));
    EXPECT_FALSE(doc.GetBool({root, "General"}, "ActivateRemote", true));
    EXPECT_EQ(doc.GetText({root, "General"}, "PasswordRemote"), "");
    XmlConfigDocument rights;
    ASSERT_TRUE(rights.Load(RootRights()));
    EXPECT_TRUE(rights.GetBool({"UserRights", "Group1"}, "Visible", false));
    EXPECT_TRUE(rights.GetBool({"UserRights", "Group1"}, "Write", false));

    // The configuration holds the global key and the password hashes.
    EXPECT_EQ(test::ModeOf(Inst("Config")), 0700u);
    EXPECT_EQ(test::ModeOf(ConfigFile()), 0600u);
}

TEST(ServerInstallationCancelTest, ExistingInstallFolderOrRootPathAnsweredCancelChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(ServerInstall&)> prepare;
        const char* question;
    };
    const Case cases[] = {
        {"install folder", [](auto& t) { fs::create_directory(t.values.installFolder); },
         "Install folder already exist!\nPlease delete and retry..."},
        {"install folder is a file", [](auto& t) { test::WriteFile(t.values.installFolder, "x"); },
         "Install folder already exist!\nPlease delete and retry..."},
        {"install folder is a dangling link",
         [](auto& t) { fs::create_symlink(t.tmp / "nowhere", t.values.installFolder); },
         "Install folder already exist!\nPlease delete and retry..."},
        {"root path elsewhere",
         [](auto& t) {
             t.values.rootPath = t.tmp / "projects";
             fs::create_directory(t.values.rootPath);
         },
         "Root path folder already exist!\nPlease delete and retry..."},
        {"root path is a link",
         [](auto& t) {
             t.values.rootPath = t.tmp / "projects";
             fs::create_directory_symlink(t.dist, t.values.rootPath);
         },
         "Root path folder already exist!\nPlease delete and retry..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerInstall t;
        const std::string before = test::ReadFile(t.DefaultConfig());
        c.prepare(t);
        EXPECT_FALSE(t.Install());
        EXPECT_EQ(t.recorder.questions, std::vector<std::string>{c.question});
        EXPECT_EQ(t.recorder.texts, Head({"Installation done \n"}));
        EXPECT_FALSE(fs::exists(t.Inst("Config")));
        EXPECT_FALSE(fs::exists(t.tmp / "Quillbox_Server/Rootfolder"));
        EXPECT_EQ(test::ReadFile(t.DefaultConfig()), before);
    }
}

TEST_F(ServerInstallationTest, RetryChecksAgainAndGoesOnOnceThePathIsFree) {
    fs::create_directory(values.installFolder);
    values.rootPath = tmp / "projects";
    fs::create_directory(values.rootPath);
    recorder.AnswerRetry();  // still there: asked again
    recorder.AnswerRetry([&] { fs::remove_all(values.installFolder); });
    recorder.AnswerRetry([&] { fs::remove_all(values.rootPath); });
    ASSERT_TRUE(Install());
    EXPECT_EQ(
        recorder.questions,
        (std::vector<std::string>{"Install folder already exist!\nPlease delete and retry...",
                                  "Install folder already exist!\nPlease delete and retry...",
                                  "Root path folder already exist!\nPlease delete and retry..."}));
    EXPECT_EQ(WithoutFingerprints(recorder.texts), CompleteTexts(values.installFolder));
    EXPECT_TRUE(fs::exists(tmp / "projects/~RootRights.xml"));
}

TEST(ServerInstallationFailureTest, FailingStepStopsWithItsLineAndKeepsWhatWasDone) {
    struct Case {
        const char* name;
        std::function<void(ServerInstall&)> prepare;
        std::vector<std::string> texts;
        std::function<void(ServerInstall&)> check = {};
    };
    const Case cases[] = {
        {"a file where a parent of the install folder would be",
         [](auto& t) {
             test::WriteFile(t.tmp / "file", "x");
             t.values.installFolder = t.tmp / "file/sub/Quillbox_Server";
             t.values.rootPath = t.tmp / "projects";
         },
         Head({"FAILED: unable to create installation folder @/file/sub/Quillbox_Server: "
               "Not a directory\n",
               "Installation done \n"})},
        {"program missing from bin",
         [](auto& t) { fs::remove(t.dist + "/bin/QuillboxServerRemote"); },
         Head({"Installation folder created\n", "FAILED: unable to copy executable\n",
               "Installation done \n"})},
        {"root path outside with a file for its parent",
         [](auto& t) {
             test::WriteFile(t.tmp / "file", "x");
             t.values.rootPath = t.tmp / "file/projects";
         },
         Head({"Installation folder created\n", "Executable files copied\n",
               "Config sub-folder created\n",
               "FAILED: unable to create root path @/file/projects: @/file is not a folder\n",
               "Installation done \n"}),
         [](auto& t) {
             // Nothing is rolled back.
             EXPECT_TRUE(fs::exists(t.Inst("QuillboxServer")));
             EXPECT_TRUE(fs::is_directory(t.Inst("Config")));
         }},
        {"default configuration missing",
         [](auto& t) { fs::remove(t.dist + "/config/QuillboxServer_default.xml"); },
         Head({"Installation folder created\n", "Executable files copied\n",
               "Config sub-folder created\n", "Root path folder created\n",
               "FAILED: unable to copy default configuration\n", "Installation done \n"})},
        {"default rights file missing",
         [](auto& t) { fs::remove(t.dist + "/config/~RootRights_default.xml"); },
         Head({"Installation folder created\n", "Executable files copied\n",
               "Config sub-folder created\n", "Root path folder created\n",
               "FAILED: unable to copy default configuration\n", "Installation done \n"})},
        {"default configuration not XML",
         [](auto& t) { test::WriteFile(t.dist + "/config/QuillboxServer_default.xml", "<a"); },
         Head({"Installation folder created\n", "Executable files copied\n",
               "Config sub-folder created\n", "Root path folder created\n",
               "Default configuration copied\n", "FAILED: unable to update XML configuration\n",
               "Installation done \n"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerInstall t;
        c.prepare(t);
        EXPECT_FALSE(t.Install());
        std::vector<std::string> texts = c.texts;  // "@" stands for the test's folder
        for (std::string& text : texts) {
            for (auto at = text.find('@'); at != std::string::npos; at = text.find('@')) {
                text.replace(at, 1, t.tmp.path());
            }
        }
        EXPECT_EQ(t.recorder.texts, texts);
        if (c.check) {
            c.check(t);
        }
    }
}

// The default file lacks one element: the elements before it hold their values, the file is
// saved all the same, the ones after it keep their default text and the rights file is left as
// copied.
TEST(ServerInstallationFailureTest, MissingElementInTheDefaultConfiguration) {
    struct Case {
        const char* removed;
        std::vector<std::pair<std::string, std::string>> expected;  // "a/b/key" -> text
    };
    const Case cases[] = {
        {"<GlobalKey></GlobalKey>", {{"General/TCPIPListenPort", "50000"}}},
        {"<Realname></Realname>",
         {{"General/GlobalKey", "0123456789abcdef0123456789abcdef"},
          {"General/TCPIPListenPort", "50123"},
          {"Project1/Projectname", "Handbook"},
          {"Project1/Group1/Groupname", "Writers"},
          {"Project1/User1/Username", "alice"},
          {"Project1/User1/Password", ""},
          {"Project1/User1/Useremail", ""}}},
        {"<Group1></Group1>",
         {{"Project1/User1/Password", HashPassword("s3cret")},
          {"Project1/User1/Useremail", "alice@example.org"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        ServerInstall t;
        ASSERT_TRUE(test::EditFile(t.DefaultConfig(), c.removed, ""));
        EXPECT_FALSE(t.Install());
        ASSERT_GE(t.recorder.texts.size(), 2u);
        EXPECT_EQ(t.recorder.texts[t.recorder.texts.size() - 2],
                  "FAILED: unable to update XML configuration\n");
        EXPECT_EQ(t.recorder.texts.back(), "Installation done \n");
        EXPECT_EQ(t.recorder.Joined().find("completed"), std::string::npos);
        for (const auto& [path, text] : c.expected) {
            std::vector<std::string> parts;
            for (std::size_t from = 0;;) {
                const std::size_t slash = path.find('/', from);
                parts.push_back(path.substr(from, slash - from));
                if (slash == std::string::npos) {
                    break;
                }
                from = slash + 1;
            }
            const std::string& key = parts.back();
            EXPECT_EQ(parts.size() == 2
                          ? t.Text(2, key.c_str(), parts[0].c_str())
                          : t.Text(3, key.c_str(), parts[0].c_str(), parts[1].c_str()),
                      text)
                << path;
        }
        EXPECT_EQ(t.RightsGroupName(), "");
        EXPECT_EQ(test::ModeOf(t.ConfigFile()), 0600u);
    }
}

TEST(ServerInstallationFailureTest, RightsFileWithoutGroupNameFailsAfterTheConfiguration) {
    ServerInstall t;
    ASSERT_TRUE(
        test::EditFile(t.dist + "/config/~RootRights_default.xml", "<Groupname></Groupname>", ""));
    EXPECT_FALSE(t.Install());
    EXPECT_EQ(t.recorder.texts[t.recorder.texts.size() - 2],
              "FAILED: unable to update XML configuration\n");
    EXPECT_EQ(t.Text(3, "Group1", "Project1", "User1"), "Writers");
}

}  // namespace
}  // namespace quillbox::setup
