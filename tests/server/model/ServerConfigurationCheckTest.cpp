// Each fault of a server configuration reported with its line, and a sound file with none. The
// check takes relative roots from the working directory, so this is a program of its own.
#include "server/model/ServerConfigurationCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/ConfigCheckCases.h"
#include "support/TempDir.h"

namespace quillbox::server {
namespace {

// One element a line, so that every fault has a line of its own.
const std::vector<std::string> kGoodLines = {
    R"(<?xml version="1.0" encoding="UTF-8"?>)",                  // 1
    "<QuillboxServer_Config>",                                    // 2
    "  <General>",                                                // 3
    "    <GlobalKey>k</GlobalKey>",                               // 4
    "    <TCPIPListenPort>50000</TCPIPListenPort>",               // 5
    "    <ActivateUserPrivileges>true</ActivateUserPrivileges>",  // 6
    "    <LogLevel>Warning</LogLevel>",                           // 7
    "  </General>",                                               // 8
    "  <Project1>",                                               // 9
    "    <Projectname>Handbook</Projectname>",                    // 10
    "    <Rootpath>./root1</Rootpath>",                           // 11
    "    <Group1><Groupname>staff</Groupname></Group1>",          // 12
    "    <User1><Username>alice</Username><Realname>A</Realname>"
    "<Password>d41d8cd98f00b204e9800998ecf8427e</Password>"
    "<Useremail>a@x</Useremail><Group1>staff</Group1></User1>",  // 13
    "  </Project1>",                                             // 14
    "</QuillboxServer_Config>",                                  // 15
};

const test::ConfigFaultCase kFaults[] = {
    {"port above 65535",
     {{5, "<TCPIPListenPort>70000</TCPIPListenPort>"}},
     {{5, "TCPIPListenPort 70000 is out of range (1 to 65535)"}}},
    {"port that is no number",
     {{5, "<TCPIPListenPort>5O000</TCPIPListenPort>"}},
     {{5, "TCPIPListenPort '5O000' is not a whole number; it reads as 5"}}},
    {"scan interval 0",
     {{7, "<LogLevel>Warning</LogLevel><ScanIntervallProjects>0</ScanIntervallProjects>"}},
     {{7, "ScanIntervallProjects 0 is out of range (at least 1)"}}},
    {"lock-out after no failure at all",
     {{7, "<LogLevel>Warning</LogLevel><LoginLockoutAfterFailures>0</LoginLockoutAfterFailures>"}},
     {{7, "LoginLockoutAfterFailures 0 is out of range (at least 1)"}}},
    {"level word in the wrong case",
     {{7, "<LogLevel>info</LogLevel>"}},
     {{7, "LogLevel 'info' is none of Error, Warning, Info"}}},
    {"misspelt setting",
     {{6, "<ActivateUserPrivilege>true</ActivateUserPrivilege>"}},
     {{6, "unknown setting ActivateUserPrivilege"}}},
    {"bool with a blank",
     {{6, "<ActivateUserPrivileges>true </ActivateUserPrivileges>"}},
     {{6, "ActivateUserPrivileges 'true ' reads as false"}}},
    {"setting given twice",
     {{7, "<LogLevel>Warning</LogLevel><LogLevel>Info</LogLevel>"}},
     {{7, "LogLevel is given more than once"}}},
    {"empty global key", {{4, "<GlobalKey></GlobalKey>"}}, {{4, "GlobalKey is empty"}}},
    {"remote on without a password",
     {{4, "<GlobalKey>k</GlobalKey><ActivateRemote>yes</ActivateRemote>"}},
     {{4, "ActivateRemote is on, but PasswordRemote is empty"}}},
    {"user password in neither stored form",
     {{13,
       "<User1><Username>alice</Username><Realname>A</Realname><Password>D41D8CD98F00B204"
       "E9800998ECF8427E</Password><Useremail>a@x</Useremail><Group1>staff</Group1></User1>"}},
     {{13, "the Password of User1 of Project1 (alice) is neither a $scrypt$ hash"}}},
    {"remote password in neither stored form",
     {{4, "<GlobalKey>k</GlobalKey><PasswordRemote>$scrypt$ln=14$x$y</PasswordRemote>"}},
     {{4, "PasswordRemote is neither a $scrypt$ hash"}}},
    {"closing tag of another name",
     {{8, "  </Genral>"}},
     {{3, "the element that starts here is closed by a tag of another name"}}},
    {"element not closed", {{15, ""}}, {{2, "an element that starts here is not closed"}}},
    {"closing tag behind the root",
     {{15, "</QuillboxServer_Config>\n</Extra>"}},
     {{16, "something follows the end of the root element"}}},
    {"other root element",
     {{2, "<QuillboxServer_Konfig>"}, {15, "</QuillboxServer_Konfig>"}},
     {{2, "the root element is QuillboxServer_Konfig, not QuillboxServer_Config"}}},
    {"user without e-mail",
     {{13,
       "<User1><Username>alice</Username><Realname>A</Realname><Password>h</Password>"
       "<Group1>staff</Group1></User1>"}},
     {{13, "User1 of Project1 has no Useremail: the server drops it"},
      {9, "Project1 has no complete user"},
      {9, "Project1 is not served"},
      {0, "no project is served"}}},
    {"user of an unknown group",
     {{13,
       "<User1><Username>alice</Username><Realname>A</Realname><Password>h</Password>"
       "<Useremail>a@x</Useremail><Group1>staff</Group1><Group2>staf</Group2></User1>"}},
     {{13, "User1 of Project1 (alice) belongs to group staf, which the project does not have"}}},
    {"project without group",
     {{12, "<Group1><Groupname></Groupname></Group1>"}},
     {{12, "Group1 of Project1 has no Groupname"}, {9, "Project1 has no group"}}},
    {"root that does not exist",
     {{11, "<Rootpath>./missing</Rootpath>"}},
     {{11, "the Rootpath of Project1 (./missing) does not exist"}}},
    {"root without rights file",
     {{11, "<Rootpath>./norights</Rootpath>"}},
     {{11, "the root of Project1 has no ~RootRights.xml"}}},
    {"project number with a gap",
     {{14, "</Project1><Project3><Projectname>Late</Projectname></Project3>"}},
     {{14, "Project3 is not read: Project2 is missing"}}},
    {"project name given twice",
     {{14,
       "</Project1><Project2><Projectname>Handbook</Projectname><Rootpath>./root1</Rootpath>"
       "<Group1><Groupname>staff</Groupname></Group1><User1><Username>bob</Username>"
       "<Realname>B</Realname><Password>h</Password><Useremail>b@x</Useremail>"
       "<Group1>staff</Group1></User1></Project2>"}},
     {{14, "a project Handbook comes earlier in the file"}}},
    {"unknown element in a project",
     {{10, "<Projectname>Handbook</Projectname><Rootpat>x</Rootpat>"}},
     {{10, "unknown element Rootpat of Project1"}}},
};

class ServerConfigurationCheckTest : public ::testing::Test {
  protected:
    ServerConfigurationCheckTest() : in_(dir_.path()) {
        dir_.Write("root1/~RootRights.xml", "<UserRights/>");
        std::filesystem::create_directories(dir_ / "norights");
    }

    std::vector<ConfigProblem> Check(const std::map<int, std::string>& replaced) {
        dir_.Write("Config/QuillboxServer.xml", test::WithLinesReplaced(kGoodLines, replaced));
        return CheckServerConfiguration("Config/QuillboxServer.xml").Sorted();
    }

    test::TempDir dir_;
    test::ScopedWorkdir in_;
};

TEST_F(ServerConfigurationCheckTest, ASoundFileHasNoProblem) {
    EXPECT_EQ(test::Listed(Check({})), "");
    // Both stored forms of a password are sound.
    EXPECT_EQ(test::Listed(Check(
                  {{4,
                    "<GlobalKey>k</GlobalKey><PasswordRemote>$scrypt$ln=14,r=8,p=1$AAECAwQFBgcICQoL"
                    "DA0ODw$5j1BX5xlXNafW8gMNowt892lBI/t5GIJg1SyssXsrAE</PasswordRemote>"},
                   {13,
                    "<User1><Username>alice</Username><Realname>A</Realname><Password>$scrypt$ln="
                    "4,r=8,p=1$AAECAwQFBgcICQoLDA0ODw$5j1BX5xlXNafW8gMNowt892lBI/t5GIJg1SyssXsrAE"
                    "</Password><Useremail>a@x</Useremail><Group1>staff</Group1></User1>"}})),
              "");
}

TEST_F(ServerConfigurationCheckTest, EachFaultIsReportedWithItsLine) {
    test::ExpectEveryFaultFound(kFaults, [this](const auto& replaced) { return Check(replaced); });
}

TEST_F(ServerConfigurationCheckTest, EveryProblemOfOneFileIsReportedAtOnce) {
    const auto problems = Check({{5, "<TCPIPListenPort>0</TCPIPListenPort>"},
                                 {7, "<LogLevel>Debug</LogLevel>"},
                                 {11, "<Rootpath>./missing</Rootpath>"}});
    EXPECT_EQ(problems.size(), 3u) << test::Listed(problems);
    ConfigurationProblems one;
    one.Add(5, "a");
    one.Add(0, "b");
    EXPECT_EQ(one.Report("f.xml"), "f.xml: b\nf.xml:5: a\n");
}

TEST_F(ServerConfigurationCheckTest, AMissingFileCannotBeRead) {
    const auto reason = UnreadableServerConfiguration("Config/None.xml", "None.xml");
    ASSERT_TRUE(reason.has_value());
    EXPECT_EQ(*reason, "None.xml: the file does not exist");
    Check({});
    EXPECT_FALSE(UnreadableServerConfiguration("Config/QuillboxServer.xml").has_value());
}

}  // namespace
}  // namespace quillbox::server
