// Reading the client configuration: defaults, the rules that end the project list and the
// filter lists, and the password written back.
#include <gtest/gtest.h>

#include "client/ClientConfiguration.h"
#include "common/crypto/Credentials.h"
#include "support/TempDir.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::client {
namespace {

std::string Project(int n, const std::string& name, const std::string& password,
                    const std::string& extra = "") {
    return "<Project" + std::to_string(n) + "><Projectname>" + name +
           "</Projectname><Rootpath>/r/" + name + "</Rootpath><Username>u" + std::to_string(n) +
           "</Username><Userpassword>" + password + "</Userpassword>" + extra + "</Project" +
           std::to_string(n) + ">";
}

class ClientConfigurationTest : public ::testing::Test {
  protected:
    ClientConfiguration Read(const std::string& body) {
        const std::string path = dir_.Write("QuillboxClient.xml",
                                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                            "<QuillboxClient_Config>" +
                                                body + "</QuillboxClient_Config>");
        EXPECT_TRUE(doc_.Load(path));
        ClientConfiguration c;
        ReadClientConfiguration(doc_, c);
        return c;
    }
    std::string Encrypted(const std::string& pw) { return EncryptClientPassword(pw); }

    test::TempDir dir_;
    XmlConfigDocument doc_;
};

TEST_F(ClientConfigurationTest, MissingGeneralValuesTakeTheirDefaults) {
    ClientConfiguration c = Read("<General/>");
    EXPECT_EQ(c.clientName, "Client without name");
    EXPECT_EQ(c.globalKey, "");
    EXPECT_EQ(c.logLevel, 1);
    EXPECT_EQ(c.scanInterval, 5);
    EXPECT_EQ(c.serverPort, 50000);
    EXPECT_EQ(c.serverAddress, "");  // missing means empty, not the value before reading
    EXPECT_EQ(c.clientPasswordKey, std::string(kDefaultClientPasswordKey));
    EXPECT_EQ(c.exchangePauseMs, 0);
    EXPECT_EQ(c.transferConnections, 4);
    EXPECT_EQ(c.serverIdentity, "");  // the first connection pins the server
    EXPECT_FALSE(c.olderServer);
    EXPECT_EQ(c.ProjectCount(), 0);
}

TEST_F(ClientConfigurationTest, GeneralValuesAreReadAsTheirKinds) {
    struct Case {
        std::string general;
        int logLevel, interval, port;
    };
    const Case cases[] = {
        {"<LogLevel>Info</LogLevel>", 2, 5, 50000},
        {"<LogLevel>info</LogLevel>", 1, 5, 50000},  // exact match only
        {"<LogLevel>Error</LogLevel>", 0, 5, 50000},
        {"<ScanIntervallProjects>12min</ScanIntervallProjects>", 1, 12, 50000},
        {"<ScanIntervallProjects>x</ScanIntervallProjects>", 1, 0, 50000},
        {"<ServerListenPort>abc</ServerListenPort>", 1, 5, 0},
        {"<ServerListenPort>-7</ServerListenPort>", 1, 5, -7},
    };
    for (const Case& k : cases) {
        ClientConfiguration c = Read("<General>" + k.general + "</General>");
        EXPECT_EQ(c.logLevel, k.logLevel) << k.general;
        EXPECT_EQ(c.scanInterval, k.interval) << k.general;
        EXPECT_EQ(c.serverPort, k.port) << k.general;
    }
    ClientConfiguration c = Read(
        "<General><ClientName>ws1</ClientName><GlobalKey>gk</GlobalKey><ServerAddress>srv"
        "</ServerAddress><ExchangePauseMs>5</ExchangePauseMs><TransferConnections>2"
        "</TransferConnections></General>");
    EXPECT_EQ(c.clientName, "ws1");
    EXPECT_EQ(c.globalKey, "gk");
    EXPECT_EQ(c.serverAddress, "srv");
    EXPECT_EQ(c.exchangePauseMs, 5);
    EXPECT_EQ(c.transferConnections, 2);
    // No connection at all is no setting: one connection it is.
    for (const char* none : {"0", "-3", "x"}) {
        c = Read(std::string("<General><TransferConnections>") + none +
                 "</TransferConnections></General>");
        EXPECT_EQ(c.transferConnections, 1) << none;
    }
}

TEST_F(ClientConfigurationTest, TheProjectListEndsAtAGapOrAnEmptyRequiredValue) {
    const std::string pw = Encrypted("secret");
    ClientConfiguration gap = Read("<General/>" + Project(1, "A", pw) + Project(3, "C", pw));
    ASSERT_EQ(gap.ProjectCount(), 1);
    EXPECT_EQ(gap.projects[0]->projectName, "A");
    EXPECT_EQ(gap.projects[0]->rootPath, "/r/A");
    EXPECT_EQ(gap.projects[0]->userName, "u1");
    EXPECT_EQ(gap.projects[0]->elementName, "Project1");
    EXPECT_EQ(gap.projects[0]->Password(), "secret");
    EXPECT_FALSE(gap.projects[0]->PendingPasswordChange());

    ClientConfiguration empty =
        Read("<General/>" + Project(1, "A", pw) + Project(2, "B", "") + Project(3, "C", pw));
    EXPECT_EQ(empty.ProjectCount(), 1);

    ClientConfiguration three =
        Read("<General/>" + Project(1, "A", pw) + Project(2, "B", pw) + Project(3, "C", pw));
    ASSERT_EQ(three.ProjectCount(), 3);
    EXPECT_EQ(three.projects[2]->elementName, "Project3");
}

TEST_F(ClientConfigurationTest, PasswordsAreDecryptedWithTheConfiguredKey) {
    const std::string key = "0123456789abcdef";
    ClientConfiguration c =
        Read("<General><ClientPasswordKey>" + key + "</ClientPasswordKey></General>" +
             Project(1, "A", EncryptClientPassword("pw", key)));
    ASSERT_EQ(c.ProjectCount(), 1);
    EXPECT_EQ(c.projects[0]->Password(), "pw");
}

TEST_F(ClientConfigurationTest, FilterListsStopAtTheFirstEmptyValueAndAtOneHundred) {
    std::string many;
    for (int i = 1; i <= 101; ++i) {
        many += "<FilterFile" + std::to_string(i) + ">f" + std::to_string(i) + "</FilterFile" +
                std::to_string(i) + ">";
    }
    const std::string folders =
        "<FilterFolder1>Temp</FilterFolder1><FilterFolder2></FilterFolder2>"
        "<FilterFolder3>Later</FilterFolder3>";
    ClientConfiguration c = Read("<General/>" + Project(1, "A", Encrypted("pw"), folders + many));
    ASSERT_EQ(c.ProjectCount(), 1);
    EXPECT_EQ(c.projects[0]->folderFilters, std::vector<std::string>{"Temp"});
    ASSERT_EQ(c.projects[0]->fileFilters.size(), 100u);
    EXPECT_EQ(c.projects[0]->fileFilters.back(), "f100");
}

TEST_F(ClientConfigurationTest, AStoredPasswordIsEncryptedUnderTheSameProjectElement) {
    ClientConfiguration c =
        Read("<General/>" + Project(1, "A", Encrypted("one")) + Project(2, "B", Encrypted("two")));
    ASSERT_EQ(c.ProjectCount(), 2);
    ASSERT_TRUE(StoreProjectPassword(doc_, c, *c.projects[1], "three"));

    XmlConfigDocument again;
    ASSERT_TRUE(again.Load(doc_.Path()));
    ClientConfiguration reread;
    ReadClientConfiguration(again, reread);
    ASSERT_EQ(reread.ProjectCount(), 2);
    EXPECT_EQ(reread.projects[0]->Password(), "one");
    EXPECT_EQ(reread.projects[1]->Password(), "three");
    EXPECT_NE(again.GetText({kClientConfigRoot, "Project2"}, "Userpassword"), "three");
}

TEST_F(ClientConfigurationTest, APinnedServerIdentityIsAddedAndTheRestKept) {
    const std::string pw = Encrypted("one");
    Read("<General><GlobalKey>gk</GlobalKey></General>" + Project(1, "A", pw));
    const std::string fingerprint = std::string(95, 'a');
    ASSERT_TRUE(StoreServerIdentity(doc_, fingerprint));

    XmlConfigDocument again;
    ASSERT_TRUE(again.Load(doc_.Path()));
    ClientConfiguration reread;
    ReadClientConfiguration(again, reread);
    EXPECT_EQ(reread.serverIdentity, fingerprint);
    EXPECT_EQ(reread.globalKey, "gk");
    ASSERT_EQ(reread.ProjectCount(), 1);
    EXPECT_EQ(reread.projects[0]->Password(), "one");
}

}  // namespace
}  // namespace quillbox::client
