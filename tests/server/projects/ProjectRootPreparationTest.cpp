// Preparing the roots of a standard installation. Works relative to the working directory, so
// these tests live in a program of their own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>

#include "server/model/ServerConfiguration.h"
#include "server/projects/ProjectRootPreparation.h"
#include "support/TempDir.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::server {
namespace {

const char* kConfig =
    "<?xml version='1.0' encoding='UTF-8' ?>\n"
    "<QuillboxServer_Config><General><CustomerInstallation>%s</CustomerInstallation></General>"
    "<Project1><Projectname>One</Projectname><Rootpath>.\\Rootfolder\\Project1</Rootpath>"
    "<Group1><Groupname>staff</Groupname></Group1><User1><Username>ann</Username>"
    "<Realname>Ann</Realname><Password>h</Password><Useremail>a@x</Useremail>"
    "<Group1>staff</Group1></User1></Project1>"
    "<Project2><Projectname>Two</Projectname><Rootpath>%s</Rootpath>"
    "<Group1><Groupname>staff</Groupname></Group1><User1><Username>bob</Username>"
    "<Realname>Bob</Realname><Password>h</Password><Useremail>b@x</Useremail>"
    "<Group1>staff</Group1></User1></Project2></QuillboxServer_Config>\n";

class ProjectRootPreparationTest : public ::testing::Test {
  protected:
    ProjectRootPreparationTest() : workdir_(dir_.path()) {
        std::filesystem::create_directories("Config");
        dir_.Write("~RootRights_default.xml", "default rights");
    }
    void WriteConfig(const std::string& customer, const std::string& secondRoot) {
        char text[2048];
        std::snprintf(text, sizeof text, kConfig, customer.c_str(), secondRoot.c_str());
        dir_.Write("Config/QuillboxServer.xml", text);
    }
    LoadedConfiguration Load() { return LoadServerConfiguration(config_); }

    quillbox::test::TempDir dir_;
    quillbox::test::ScopedWorkdir workdir_;
    XmlConfigDocument config_;
};

TEST_F(ProjectRootPreparationTest, RootsAreForcedCreatedAndGivenTheDefaultRights) {
    WriteConfig("false", "/somewhere/else");
    LoadedConfiguration loaded = Load();
    ASSERT_EQ(loaded.projects->Length(), 2);
    PrepareProjectRoots(loaded.settings, *loaded.projects, config_);

    EXPECT_EQ(loaded.projects->At(1).rootPath, ".\\Rootfolder\\Project2");
    XmlConfigDocument reread;
    ASSERT_TRUE(reread.Load(".\\Config\\QuillboxServer.xml"));
    EXPECT_EQ(reread.GetText({kServerConfigRoot, "Project2"}, "Rootpath"),
              ".\\Rootfolder\\Project2");
    EXPECT_EQ(reread.GetText({kServerConfigRoot, "Project1"}, "Rootpath"),
              ".\\Rootfolder\\Project1");
    struct stat st {};
    ASSERT_EQ(::stat("Config/QuillboxServer.xml", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // it holds password hashes
    for (const char* root : {"Rootfolder/Project1", "Rootfolder/Project2"}) {
        EXPECT_EQ(dir_.Read(std::string(root) + "/~RootRights.xml"), "default rights") << root;
    }
    EXPECT_FALSE(std::filesystem::exists("/somewhere/else"));
}

TEST_F(ProjectRootPreparationTest, ExistingRightsAndAnUnchangedConfigurationAreLeftAlone) {
    WriteConfig("false", ".\\Rootfolder\\Project2");
    const std::string before = dir_.Read("Config/QuillboxServer.xml");
    dir_.Write("Rootfolder/Project2/~RootRights.xml", "the administrator's");
    LoadedConfiguration loaded = Load();
    PrepareProjectRoots(loaded.settings, *loaded.projects, config_);
    EXPECT_EQ(dir_.Read("Rootfolder/Project2/~RootRights.xml"), "the administrator's");
    EXPECT_EQ(dir_.Read("Rootfolder/Project1/~RootRights.xml"), "default rights");
    EXPECT_EQ(dir_.Read("Config/QuillboxServer.xml"), before);  // not even re-indented
}

TEST_F(ProjectRootPreparationTest, ACustomerInstallationIsUsedAsConfigured) {
    WriteConfig("true", "custom/root");
    const std::string before = dir_.Read("Config/QuillboxServer.xml");
    LoadedConfiguration loaded = Load();
    PrepareProjectRoots(loaded.settings, *loaded.projects, config_);
    EXPECT_EQ(loaded.projects->At(1).rootPath, "custom/root");
    EXPECT_FALSE(std::filesystem::exists("Rootfolder"));
    EXPECT_FALSE(std::filesystem::exists("custom"));
    EXPECT_EQ(dir_.Read("Config/QuillboxServer.xml"), before);
}

TEST_F(ProjectRootPreparationTest, WithoutTheDefaultFileTheRootStaysWithoutRights) {
    std::filesystem::remove("~RootRights_default.xml");
    WriteConfig("false", "elsewhere");
    LoadedConfiguration loaded = Load();
    PrepareProjectRoots(loaded.settings, *loaded.projects, config_);
    EXPECT_TRUE(std::filesystem::is_directory("Rootfolder/Project2"));
    EXPECT_FALSE(std::filesystem::exists("Rootfolder/Project2/~RootRights.xml"));
}

}  // namespace
}  // namespace quillbox::server
