#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FakeDistribution.h"
#include "InstallRecorder.h"
#include "InstallUnderTest.h"
#include "common/crypto/Credentials.h"
#include "platform/Path.h"
#include "setup/ClientInstallation.h"
#include "support/TempDir.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::setup {
namespace {

namespace fs = std::filesystem;
using test::InstallRecorder;

// What a completed installation of the test's values into folder says.
std::vector<std::string> CompleteTexts(const std::string& folder, const std::string& root) {
    return {"Starting client installation....\n",
            "\n",
            "Installation folder created\n",
            "Executable file copied\n",
            "Config sub-folder created\n",
            "Root path folder created\n",
            "Default configuration copied\n",
            "XML configuration updated\n",
            " \n",
            "Installation succesfully completed!\n",
            " \n",
            "To start it here: " + folder +
                "/QuillboxClient (in the desktop's notification area)\n"
                "  or " +
                folder + "/QuillboxClient --headless (in a terminal; Ctrl-C stops it)\n",
            "It synchronises " + root + " with project Handbook on files.example.org:50123\n",
            " \n",
            "Installation done \n"};
}

constexpr const char* kPassword = "0123456789abcdef";  // 16 characters: two blocks

struct ClientInstall : test::InstallUnderTest<ClientInstallValues, RunClientInstallation> {
    explicit ClientInstall(std::string key = std::string(kDefaultClientPasswordKey)) {
        values.installFolder = tmp / "Quillbox_Client";
        values.clientName = "desk-7";
        values.globalKey = "0123456789abcdef0123456789abcdef";
        values.serverAddress = "files.example.org";
        values.port = "50123";
        values.projectName = "Handbook";
        values.rootPath = values.installFolder + "\\Rootfolder";
        values.userName = "alice";
        values.encryptedPassword = EncryptClientPassword(kPassword, key);
        values.clientPasswordKey = key;
    }

    std::string ConfigFile() const { return Inst("Config/QuillboxClient.xml"); }
    std::string DefaultConfig() const { return dist + "/config/QuillboxClient_default.xml"; }
    std::string Text(const char* container, const char* key) const {
        XmlConfigDocument doc;
        EXPECT_TRUE(doc.Load(ConfigFile()));
        return doc.GetText({"QuillboxClient_Config", container}, key);
    }
};

TEST(ClientInstallationTest, CompleteInstallationFillsTheConfiguration) {
    ClientInstall t;
    ASSERT_TRUE(t.Install());
    EXPECT_EQ(t.recorder.texts,
              CompleteTexts(t.values.installFolder, platform::ToNativePath(t.values.rootPath)));

    EXPECT_EQ(test::ReadFile(t.Inst("QuillboxClient")), test::StandInText("QuillboxClient"));
    EXPECT_EQ(test::ModeOf(t.Inst("QuillboxClient")) & 0100, 0100u);
    EXPECT_TRUE(fs::is_directory(t.tmp / "Quillbox_Client/Rootfolder"));
    EXPECT_FALSE(fs::exists(t.Inst("QuillboxServer")));
    // A distribution without the front end installs a client that runs headless only.
    EXPECT_FALSE(fs::exists(t.Inst("libquillbox_client_gui.so")));

    EXPECT_EQ(t.Text("General", "ClientName"), "desk-7");
    EXPECT_EQ(t.Text("General", "GlobalKey"), t.values.globalKey);
    EXPECT_EQ(t.Text("General", "ServerListenPort"), "50123");
    EXPECT_EQ(t.Text("General", "ServerAddress"), "files.example.org");
    EXPECT_EQ(t.Text("Project1", "Projectname"), "Handbook");
    EXPECT_EQ(t.Text("Project1", "Rootpath"), t.values.rootPath);
    EXPECT_EQ(t.Text("Project1", "Username"), "alice");
    const std::string stored = t.Text("Project1", "Userpassword");
    EXPECT_EQ(stored.size(), 64u);
    EXPECT_EQ(DecryptClientPassword(stored), kPassword);
    EXPECT_EQ(t.Text("General", "ClientPasswordKey"), kDefaultClientPasswordKey);
    EXPECT_EQ(t.Text("General", "LogLevel"), "Warning");
    EXPECT_EQ(t.Text("General", "ScanIntervallProjects"), "5");
    EXPECT_EQ(t.Text("General", "ExchangePauseMs"), "0");
    EXPECT_EQ(t.Text("General", "TransferConnections"), "4");

    EXPECT_EQ(test::ModeOf(t.Inst("Config")), 0700u);
    EXPECT_EQ(test::ModeOf(t.ConfigFile()), 0600u);
}

TEST(ClientInstallationTest, OwnClientKeyIsWrittenBesideThePasswordItEncrypted) {
    ClientInstall t("Zq8RtW3mVn6Kp1Ls");
    ASSERT_TRUE(t.Install());
    EXPECT_EQ(t.Text("General", "ClientPasswordKey"), "Zq8RtW3mVn6Kp1Ls");
    EXPECT_EQ(DecryptClientPassword(t.Text("Project1", "Userpassword"), "Zq8RtW3mVn6Kp1Ls"),
              kPassword);
}

// A default file without ClientPasswordKey makes the client use the built-in key: fine for a
// password encrypted with it, an unusable configuration for one encrypted with another key.
TEST(ClientInstallationTest, DefaultFileWithoutClientKeyElement) {
    for (const bool ownKey : {false, true}) {
        SCOPED_TRACE(ownKey ? "own key" : "built-in key");
        ClientInstall t(ownKey ? "Zq8RtW3mVn6Kp1Ls" : std::string(kDefaultClientPasswordKey));
        ASSERT_TRUE(test::EditFile(t.DefaultConfig(),
                                   "<ClientPasswordKey>Hx4LbN7qe2Ds9JuF</ClientPasswordKey>", ""));
        EXPECT_EQ(t.Install(), !ownKey);
        EXPECT_EQ(t.recorder.Joined().find("FAILED: unable to update XML configuration\n") !=
                      std::string::npos,
                  ownKey);
        EXPECT_EQ(t.Text("Project1", "Username"), "alice");  // saved all the same
    }
}

TEST(ClientInstallationTest, TheTransferSettingsAreWrittenAlsoWhenTheDefaultFileLacksThem) {
    ClientInstall t;
    ASSERT_TRUE(test::EditFile(t.DefaultConfig(), "<ExchangePauseMs>0</ExchangePauseMs>", ""));
    ASSERT_TRUE(t.Install());
    EXPECT_EQ(t.Text("General", "ExchangePauseMs"), "0");
    EXPECT_EQ(t.Text("General", "TransferConnections"), "4");
}

TEST(ClientInstallationTest, MissingElementStopsTheUpdateButTheFileIsSaved) {
    ClientInstall t;
    ASSERT_TRUE(test::EditFile(t.DefaultConfig(), "<Rootpath></Rootpath>", ""));
    EXPECT_FALSE(t.Install());
    const std::vector<std::string> tail(t.recorder.texts.end() - 3, t.recorder.texts.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Default configuration copied\n",
                                              "FAILED: unable to update XML configuration\n",
                                              "Installation done \n"}));
    EXPECT_EQ(t.Text("Project1", "Projectname"), "Handbook");
    EXPECT_EQ(t.Text("Project1", "Username"), "");
    EXPECT_EQ(t.Text("Project1", "Userpassword"), "");
    EXPECT_EQ(test::ModeOf(t.ConfigFile()), 0600u);
}

TEST(ClientInstallationTest, SecondClientIntoTheSameFolderStopsAtTheQuestion) {
    ClientInstall t;
    ASSERT_TRUE(t.Install());
    const std::string first = test::ReadFile(t.ConfigFile());

    t.recorder = InstallRecorder();
    t.values.clientName = "another";
    EXPECT_FALSE(t.Install());
    EXPECT_EQ(
        t.recorder.questions,
        std::vector<std::string>{"Install folder already exist!\nPlease delete and retry..."});
    EXPECT_EQ(t.recorder.texts, (std::vector<std::string>{"Starting client installation....\n",
                                                          "\n", "Installation done \n"}));
    EXPECT_EQ(test::ReadFile(t.ConfigFile()), first);
}

TEST(ClientInstallationTest, TheFrontEndModuleIsCopiedBesideTheProgramWhenShipped) {
    ClientInstall t;
    test::WriteFile(t.dist + "/bin/libquillbox_client_gui.so", "module\n");
    ASSERT_TRUE(t.Install());
    EXPECT_EQ(t.recorder.texts,
              CompleteTexts(t.values.installFolder, platform::ToNativePath(t.values.rootPath)));
    EXPECT_EQ(test::ReadFile(t.Inst("libquillbox_client_gui.so")), "module\n");
}

TEST(ClientInstallationTest, MissingParentFoldersAreCreated) {
    ClientInstall t;
    t.values.installFolder = t.tmp / "home/.local/share/quillbox-client";
    t.values.rootPath = t.tmp / "home/Documents/Handbook";
    ASSERT_TRUE(t.Install());
    EXPECT_TRUE(fs::is_regular_file(t.values.installFolder + "/Config/QuillboxClient.xml"));
    EXPECT_TRUE(fs::is_directory(t.values.rootPath));
}

TEST(ClientInstallationTest, FailingStepsReportTheirLine) {
    struct Case {
        const char* name;
        std::function<void(ClientInstall&)> prepare;
        const char* failure;
    };
    const Case cases[] = {
        {"client program missing", [](auto& t) { fs::remove(t.dist + "/bin/QuillboxClient"); },
         "FAILED: unable to copy executable\n"},
        {"front end not a file",
         [](auto& t) { fs::create_directory(t.dist + "/bin/libquillbox_client_gui.so"); },
         "FAILED: unable to copy executable\n"},
        {"root parent is a file",
         [](auto& t) {
             test::WriteFile(t.tmp / "file", "x");
             t.values.rootPath = t.tmp / "file/root";
         },
         "FAILED: unable to create root path @/file/root: @/file is not a folder\n"},
        {"default missing", [](auto& t) { fs::remove(t.DefaultConfig()); },
         "FAILED: unable to copy default configuration\n"},
        {"wrong root element",
         [](auto& t) {
             test::WriteFile(t.DefaultConfig(),
                             "<?xml version=\"1.0\"?><Other><General><ClientName/></General>"
                             "</Other>");
         },
         "FAILED: unable to update XML configuration\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientInstall t;
        c.prepare(t);
        EXPECT_FALSE(t.Install());
        ASSERT_GE(t.recorder.texts.size(), 2u);
        std::string failure = c.failure;  // "@" stands for the test's folder
        for (auto at = failure.find('@'); at != std::string::npos; at = failure.find('@')) {
            failure.replace(at, 1, t.tmp.path());
        }
        EXPECT_EQ(t.recorder.texts[t.recorder.texts.size() - 2], failure);
        EXPECT_EQ(t.recorder.texts.back(), "Installation done \n");
    }
}

}  // namespace
}  // namespace quillbox::setup
