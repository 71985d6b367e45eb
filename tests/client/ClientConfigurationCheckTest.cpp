// Each fault of a client configuration reported with its line, and a sound file with none. The
// check takes relative roots from the working directory, so this is a program of its own.
#include "client/ClientConfigurationCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/crypto/Credentials.h"
#include "support/ConfigCheckCases.h"
#include "support/TempDir.h"

namespace quillbox::client {
namespace {

const std::string kPassword = EncryptClientPassword("pw");

const std::vector<std::string> kGoodLines = {
    R"(<?xml version="1.0" encoding="UTF-8"?>)",              // 1
    "<QuillboxClient_Config>",                                // 2
    "  <General>",                                            // 3
    "    <GlobalKey>k</GlobalKey>",                           // 4
    "    <ServerListenPort>50000</ServerListenPort>",         // 5
    "    <ServerAddress>server.example.org</ServerAddress>",  // 6
    "  </General>",                                           // 7
    "  <Project1>",                                           // 8
    "    <Projectname>Handbook</Projectname>",                // 9
    "    <Rootpath>./root1</Rootpath>",                       // 10
    "    <Username>alice</Username>",                         // 11
    "    <Userpassword>" + kPassword + "</Userpassword>",     // 12
    "    <FilterFile1>.tmp</FilterFile1>",                    // 13
    "  </Project1>",                                          // 14
    "</QuillboxClient_Config>",                               // 15
};

const test::ConfigFaultCase kFaults[] = {
    {"port above 65535",
     {{5, "<ServerListenPort>65536</ServerListenPort>"}},
     {{5, "ServerListenPort 65536 is out of range (1 to 65535)"}}},
    {"no server address",
     {{6, "<ServerAddress></ServerAddress>"}},
     {{6, "ServerAddress is empty: the client cannot reach the server"}}},
    {"misspelt setting",
     {{6, "<ServerAdress>server.example.org</ServerAdress>"}},
     {{6, "unknown setting ServerAdress"}, {3, "ServerAddress is empty"}}},
    {"bool that reads as false",
     {{4, "<GlobalKey>k</GlobalKey><SyncOnChange>on</SyncOnChange>"}},
     {{4, "SyncOnChange 'on' reads as false"}}},
    {"deletion limit",
     {{4, "<GlobalKey>k</GlobalKey><MaxDeletionsPerCycle>ten</MaxDeletionsPerCycle>"}},
     {{4, "MaxDeletionsPerCycle 'ten' is neither a number of files nor a percentage"}}},
    {"server identity that is no fingerprint",
     {{4, "<GlobalKey>k</GlobalKey><ServerIdentity>ab:cd</ServerIdentity>"}},
     {{4, "ServerIdentity 'ab:cd' is not a fingerprint"}}},
    {"not well-formed",
     {{11, "<Username>alice</User>"}},
     {{11, "closed by a tag of another name"}}},
    {"project without password",
     {{12, ""}},
     {{8, "Project1 has no Userpassword: the client does not start it"},
      {0, "no project is started"}}},
    {"password that is no stored form",
     {{12, "<Userpassword>secret</Userpassword>"}},
     {{12, "the Userpassword of Project1 is not a stored password"}}},
    {"root that does not exist",
     {{10, "<Rootpath>./missing</Rootpath>"}},
     {{10, "the Rootpath of Project1 (./missing) does not exist"}}},
    {"filter after a gap",
     {{13, "<FilterFile1>.tmp</FilterFile1><FilterFile3>.bak</FilterFile3>"}},
     {{13, "FilterFile3 of Project1 is not read"}}},
    {"project number with a gap",
     {{14, "</Project1><Project3><Projectname>Late</Projectname></Project3>"}},
     {{14, "Project3 is not read: Project2 is missing"}}},
};

class ClientConfigurationCheckTest : public ::testing::Test {
  protected:
    ClientConfigurationCheckTest() : in_(dir_.path()) {
        std::filesystem::create_directories(dir_ / "root1");
    }

    std::vector<ConfigProblem> Check(const std::map<int, std::string>& replaced) {
        dir_.Write("Config/QuillboxClient.xml", test::WithLinesReplaced(kGoodLines, replaced));
        return CheckClientConfiguration("Config/QuillboxClient.xml").Sorted();
    }

    test::TempDir dir_;
    test::ScopedWorkdir in_;
};

TEST_F(ClientConfigurationCheckTest, ASoundFileHasNoProblem) {
    EXPECT_EQ(test::Listed(Check({})), "");
}

TEST_F(ClientConfigurationCheckTest, EachFaultIsReportedWithItsLine) {
    test::ExpectEveryFaultFound(kFaults, [this](const auto& replaced) { return Check(replaced); });
}

}  // namespace
}  // namespace quillbox::client
