// The configuration load: which projects and users survive, and the settings' two default columns.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "server/model/ServerConfiguration.h"
#include "support/ServerConfigXml.h"
#include "support/TempDir.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::server {
namespace {

std::string User(int n, const std::string& name, bool withEmail = true, bool withGroup = true) {
    std::string s = "<User" + std::to_string(n) + "><Username>" + name +
                    "</Username><Realname>Real " + name + "</Realname><Password>hash" + name +
                    "</Password>";
    if (withEmail) {
        s += "<Useremail>" + name + "@example.org</Useremail>";
    }
    if (withGroup) {
        s += "<Group1>staff</Group1><Group2>admins</Group2>";
    }
    return s + "</User" + std::to_string(n) + ">";
}

std::string Project(int n, const std::string& name, const std::string& users,
                    const std::string& groups = "<Group1><Groupname>staff</Groupname></Group1>") {
    return "<Project" + std::to_string(n) + "><Projectname>" + name + "</Projectname><Rootpath>" +
           ".\\Rootfolder\\" + name + "</Rootpath>" + groups + users + "</Project" +
           std::to_string(n) + ">";
}

using quillbox::test::ServerConfigXml;

struct Case {
    const char* name;
    std::optional<std::string> file;  // nullopt: no file at all
    std::function<void(const LoadedConfiguration&)> check;
};

std::vector<std::string> Names(const ProjectList& list) {
    std::vector<std::string> out;
    for (const auto& p : list) {
        out.push_back(p->name);
    }
    return out;
}

std::vector<std::string> UserNames(const ServerProject& p) {
    std::vector<std::string> out;
    for (const auto& u : p.users) {
        out.push_back(u->userName);
    }
    return out;
}

using V = std::vector<std::string>;

const Case kCases[] = {
    {"project elements 1 and 3 without 2 give one project",
     ServerConfigXml("", Project(1, "Alpha", User(1, "ann")) + Project(3, "Gamma", User(1, "cid"))),
     [](const LoadedConfiguration& c) { EXPECT_EQ(Names(*c.projects), V{"Alpha"}); }},
    {"a third user without Useremail keeps users 1 and 2 and ends the list",
     ServerConfigXml("", Project(1, "Alpha",
                        User(1, "ann") + User(2, "bob") + User(3, "cid", false) + User(4, "dan"))),
     [](const LoadedConfiguration& c) {
         ASSERT_EQ(c.projects->Length(), 1);
         EXPECT_EQ(UserNames(c.projects->At(0)), (V{"ann", "bob"}));
     }},
    {"a user without any group ends the user list",
     ServerConfigXml("", Project(1, "Alpha", User(1, "ann") + User(2, "bob", true, false) +
                                        User(3, "cid"))),
     [](const LoadedConfiguration& c) {
         ASSERT_EQ(c.projects->Length(), 1);
         EXPECT_EQ(UserNames(c.projects->At(0)), V{"ann"});
     }},
    {"a project without a valid user ends the project list",
     ServerConfigXml("", Project(1, "Alpha", User(1, "ann")) + Project(2, "Beta", User(1, "bob", false)) +
                    Project(3, "Gamma", User(1, "cid"))),
     [](const LoadedConfiguration& c) { EXPECT_EQ(Names(*c.projects), V{"Alpha"}); }},
    {"a project without groups ends the project list",
     ServerConfigXml("", Project(1, "Alpha", User(1, "ann"), "") + Project(2, "Beta", User(1, "bob"))),
     [](const LoadedConfiguration& c) { EXPECT_TRUE(c.projects->Empty()); }},
    {"a project without Rootpath ends the list",
     ServerConfigXml("", Project(1, "Alpha", User(1, "ann")) +
                    "<Project2><Projectname>Beta</Projectname></Project2>" +
                    Project(3, "Gamma", User(1, "cid"))),
     [](const LoadedConfiguration& c) { EXPECT_EQ(Names(*c.projects), V{"Alpha"}); }},
    {"yes in any case is true",
     ServerConfigXml("<ActivateRemote>yEs</ActivateRemote><LogUserActivity>TRUE</LogUserActivity>"
            "<DeleteEmptyFolders>1</DeleteEmptyFolders>",
            ""),
     [](const LoadedConfiguration& c) {
         EXPECT_TRUE(c.settings.activateRemote);
         EXPECT_TRUE(c.settings.logUserActivity);
         EXPECT_TRUE(c.settings.deleteEmptyFolders);
     }},
    {"true with a trailing space and on are false",
     ServerConfigXml("<ActivateRemote>true </ActivateRemote><ActivateUserPrivileges>on"
            "</ActivateUserPrivileges><CustomerInstallation>no</CustomerInstallation>",
            ""),
     [](const LoadedConfiguration& c) {
         EXPECT_FALSE(c.settings.activateRemote);
         EXPECT_FALSE(c.settings.activateUserPrivileges);
         EXPECT_FALSE(c.settings.customerInstallation);
     }},
    {"Info gives 2", ServerConfigXml("<LogLevel>Info</LogLevel>", ""),
     [](const LoadedConfiguration& c) { EXPECT_EQ(c.settings.logLevel, 2); }},
    {"info in lower case gives 1", ServerConfigXml("<LogLevel>info</LogLevel>", ""),
     [](const LoadedConfiguration& c) { EXPECT_EQ(c.settings.logLevel, 1); }},
    {"Error gives 0", ServerConfigXml("<LogLevel>Error</LogLevel>", ""),
     [](const LoadedConfiguration& c) { EXPECT_EQ(c.settings.logLevel, 0); }},
    {"no file: rights interval 1, empty global key, standard installation", std::nullopt,
     [](const LoadedConfiguration& c) {
         EXPECT_EQ(c.settings.scanIntervallUserrights, 1);
         EXPECT_EQ(c.settings.scanIntervallProjects, 5);
         EXPECT_EQ(c.settings.globalKey, "");
         EXPECT_FALSE(c.settings.customerInstallation);
         EXPECT_EQ(c.settings.tcpipListenPort, 50000);
         EXPECT_EQ(c.settings.logLevel, 1);
         EXPECT_TRUE(c.projects->Empty());
     }},
    {"loaded file without the elements: rights interval 5, empty global key, customer",
     ServerConfigXml("", ""),
     [](const LoadedConfiguration& c) {
         EXPECT_EQ(c.settings.scanIntervallUserrights, 5);
         EXPECT_EQ(c.settings.scanIntervallProjects, 5);
         EXPECT_EQ(c.settings.globalKey, "");
         EXPECT_TRUE(c.settings.customerInstallation);
         EXPECT_EQ(c.settings.tcpipListenPort, 50000);
     }},
    {"not well-formed XML counts as no file", std::string("<QuillboxServer_Config><General>"),
     [](const LoadedConfiguration& c) {
         EXPECT_EQ(c.settings.scanIntervallUserrights, 1);
         EXPECT_FALSE(c.settings.customerInstallation);
     }},
    {"another root element reads as missing elements",
     std::string("<?xml version=\"1.0\"?><Other><General><GlobalKey>k</GlobalKey></General>"
                 "</Other>"),
     [](const LoadedConfiguration& c) {
         EXPECT_EQ(c.settings.scanIntervallUserrights, 5);
         EXPECT_TRUE(c.settings.customerInstallation);
         EXPECT_EQ(c.settings.globalKey, "");
     }},
    {"values are taken untrimmed, integers by their leading number",
     ServerConfigXml("<GlobalKey> key </GlobalKey><ScanIntervallProjects>12min</ScanIntervallProjects>"
            "<ScanIntervallUserrights>x</ScanIntervallUserrights>"
            "<TCPIPListenPort>50123</TCPIPListenPort>",
            ""),
     [](const LoadedConfiguration& c) {
         EXPECT_EQ(c.settings.globalKey, " key ");
         EXPECT_EQ(c.settings.scanIntervallProjects, 12);
         EXPECT_EQ(c.settings.scanIntervallUserrights, 0);
         EXPECT_EQ(c.settings.tcpipListenPort, 50123);
     }},
};

class ServerConfigurationTest : public ::testing::TestWithParam<Case> {};

TEST_P(ServerConfigurationTest, Loads) {
    test::TempDir dir;
    const std::string path = dir / "QuillboxServer.xml";
    if (GetParam().file) {
        dir.Write("QuillboxServer.xml", *GetParam().file);
    }
    XmlConfigDocument doc;
    const LoadedConfiguration loaded = LoadServerConfiguration(doc, path);
    ASSERT_TRUE(loaded.projects);
    GetParam().check(loaded);
}

INSTANTIATE_TEST_SUITE_P(Table, ServerConfigurationTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return "Case" + std::to_string(info.index);
                         });

TEST(ServerConfiguration, KeepsEveryMemberOfUsersAndProjects) {
    test::TempDir dir;
    dir.Write("c.xml", ServerConfigXml("<ActivateUserPrivileges>yes</ActivateUserPrivileges>",
                                       Project(1, "Alpha", User(1, "ann")) +
                                           Project(2, "Beta", User(1, "bob") + User(2, "cid"),
                                                   "<Group1><Groupname>g1</Groupname></Group1>"
                                                   "<Group2><Groupname>g2</Groupname></Group2>")));
    XmlConfigDocument doc;
    const LoadedConfiguration c = LoadServerConfiguration(doc, dir / "c.xml");
    ASSERT_EQ(c.projects->Length(), 2);
    const ServerProject& beta = c.projects->At(1);
    EXPECT_EQ(beta.rootPath, ".\\Rootfolder\\Beta");
    EXPECT_EQ(beta.elementName, "Project2");
    EXPECT_TRUE(beta.userPrivileges);
    ASSERT_EQ(beta.GroupCount(), 2);
    EXPECT_EQ(beta.groups[1]->name, "g2");
    ASSERT_EQ(beta.UserCount(), 2);
    const ServerUser& cid = *beta.users[1];
    EXPECT_EQ(cid.fullName, "Real cid");
    EXPECT_EQ(cid.PasswordHash(), "hashcid");
    EXPECT_EQ(cid.email, "cid@example.org");
    EXPECT_EQ(cid.userElementName, "User2");
    EXPECT_EQ(cid.projectElementName, "Project2");
    EXPECT_EQ(cid.groupNames, (V{"staff", "admins"}));
    EXPECT_TRUE(doc.IsLoaded());  // stays loaded for later writes
}

TEST(ServerConfiguration, ASecondLoadForgetsTheProjectsOfTheFirst) {
    test::TempDir dir;
    dir.Write("c.xml", ServerConfigXml("", Project(1, "Alpha", User(1, "ann"))));
    XmlConfigDocument doc;
    EXPECT_EQ(LoadServerConfiguration(doc, dir / "c.xml").projects->Length(), 1);
    dir.Write("c.xml", ServerConfigXml("", ""));
    EXPECT_TRUE(LoadServerConfiguration(doc, dir / "c.xml").projects->Empty());
}

}  // namespace
}  // namespace quillbox::server
