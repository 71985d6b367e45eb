// The remote tool's commands on a connection: the XML upload handed to the core, the names it
// may carry, and the download of configuration, scan results and logs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/crypto/Credentials.h"
#include "common/zip/ZipArchiveReader.h"
#include "common/zip/ZipStatus.h"
#include "server/session/SessionNotices.h"
#include "support/TempDir.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/SessionDriver.h"

namespace quillbox::server {
namespace {

namespace fs = std::filesystem;
using protocol::Bytes;
using protocol::Command;
using protocol::Status;

constexpr const char* kGlobalKey = "remote-handlers-key";

class RemoteHandlersTest : public ::testing::Test {
  protected:
    RemoteHandlersTest() : workdir_(dir_.path()), clock_(test::At(2026, 7, 8)) {
        for (const char* folder : {"logs", "Temp", "Config"}) {
            fs::create_directories(dir_ / folder);
        }
        projects_ = std::make_shared<ProjectList>();
        auto p = std::make_unique<ServerProject>();
        p->name = "Alpha";
        p->rootPath = ".\\Rootfolder\\Alpha";
        p->users.push_back(test::User("ann", "ann-pw"));
        projects_->Append(std::move(p));
        driver_.Attach(Context());
        EXPECT_TRUE(driver_.GetSessionKey(kGlobalKey));
    }

    SessionContext Context() {
        SessionContext c;
        c.owner = owner_.Target();
        c.log = log_.Target();
        c.projects = projects_;
        c.slotNumber = 3;
        c.globalKey = kGlobalKey;
        c.remotePasswordHash = test::StoredForm("remote-pw");
        c.remoteAdministrationOn = true;
        return c;
    }

    Bytes PrepareConfig(const std::string& name) {
        return driver_.Answer(driver_.Encrypted(Command::PrepareXMLConfigFile,
                                                protocol::BuildConfigFileName({name})));
    }
    static Bytes Done(Command c) { return protocol::BuildStatusAnswer(c, Status::Done); }
    std::vector<SessionNotice> Posted() { return test::TakeMessages(owner_); }
    std::vector<std::string> LogTexts() { return log_.DrainTexts(); }
    std::vector<std::string> EntryNames(const Bytes& archive) const {
        const std::string path = dir_ / "fetched.zip";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(archive.data()),
                   static_cast<std::streamsize>(archive.size()));
        std::vector<std::string> names;
        ZipArchiveReader zip;
        if (zip.Open(path).Code() != kZipOk) {
            return names;
        }
        for (int i = 0; i < zip.EntryCount(); ++i) {
            names.push_back(zip.Entry(i)->name);
        }
        return names;
    }

    quillbox::test::TempDir dir_;
    quillbox::test::ScopedWorkdir workdir_;
    test::FakeClock clock_;
    test::LogQueue log_;
    platform::MessageLoop<SessionNotice> owner_;
    std::shared_ptr<ProjectList> projects_;
    test::SessionDriver driver_;
};

TEST_F(RemoteHandlersTest, AnUploadedXmlFileLandsInTempUnderItsNameAndGoesToTheCore) {
    ASSERT_TRUE(driver_.LoginRemote("remote-pw"));
    log_.Drain();
    ASSERT_EQ(PrepareConfig("QuillboxServer.xml"), Done(Command::PrepareXMLConfigFile));
    EXPECT_EQ(LogTexts(), std::vector<std::string>{"XML config file prepared"});
    ASSERT_TRUE(driver_.SendArchive(test::SessionDriver::Container(dir_.path(), "<x/>")));
    EXPECT_EQ(dir_.Read("Temp/QuillboxServer.xml"), "<x/>");
    EXPECT_FALSE(fs::exists(dir_ / "Temp/XMLConfig_3.zip"));
    EXPECT_FALSE(fs::exists(dir_ / "Temp/transfer_3.dat"));
    auto posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_NE(std::get_if<ConfigFileReceived>(&posted[0]), nullptr);
    EXPECT_EQ(std::get_if<ConfigFileReceived>(&posted[0])->path, ".\\Temp\\QuillboxServer.xml");
}

TEST_F(RemoteHandlersTest, ADamagedUploadHandsNothingToTheCore) {
    ASSERT_TRUE(driver_.LoginRemote("remote-pw"));
    dir_.Write("Temp/rights.xml", "from before");
    Bytes archive = test::SessionDriver::Container(dir_.path(), std::string(3000, 'r'));
    archive.resize(archive.size() / 2);
    ASSERT_EQ(PrepareConfig("rights.xml"), Done(Command::PrepareXMLConfigFile));
    ASSERT_TRUE(driver_.SendArchive(archive));
    EXPECT_EQ(dir_.Read("Temp/rights.xml"), "from before");
    EXPECT_TRUE(Posted().empty());
}

TEST_F(RemoteHandlersTest, NamesThatAreNoPlainFileNameAndMissingLoginsGetNoAnswer) {
    EXPECT_TRUE(PrepareConfig("QuillboxServer.xml").empty());
    EXPECT_TRUE(driver_.Send(protocol::BuildRequest(Command::PrepareServerLogs)).empty());
    ASSERT_TRUE(driver_.Login("Alpha", "ann", "ann-pw"));
    EXPECT_TRUE(PrepareConfig("QuillboxServer.xml").empty());
    EXPECT_TRUE(driver_.Send(protocol::BuildRequest(Command::PrepareServerLogs)).empty());

    ASSERT_TRUE(driver_.LoginRemote("remote-pw"));
    log_.Drain();
    for (const char* name : {"..", ".", "a\\b", "a/b", "..\\x.xml", "C:x.xml", "/etc/x", ""}) {
        EXPECT_TRUE(PrepareConfig(name).empty()) << name;
    }
    EXPECT_TRUE(LogTexts().empty());
    EXPECT_FALSE(fs::exists(dir_ / "Temp/XMLConfig_3.zip"));
}

TEST_F(RemoteHandlersTest, TheLogArchiveHoldsConfigurationScanResultsAndLogsAndGoesOnceSent) {
    dir_.Write("Config/QuillboxServer.xml", "<config/>");
    dir_.Write("Config/Scanresult_Alpha_ann.xml", "<Scanresult/>");
    dir_.Write("Config/ObsoleteFolders.xml", "<not a scan result/>");
    dir_.Write("logs/Server Logbook 2026_07.log", "lines");
    dir_.Write("logs/empty.log", "");
    dir_.Write("logs/sub/inner.log", "inner");
    ASSERT_TRUE(driver_.LoginRemote("remote-pw"));
    // Nothing prepared yet: nothing to send.
    EXPECT_TRUE(driver_.Send(protocol::BuildRequest(Command::FileTX)).empty());
    log_.Drain();

    ASSERT_EQ(driver_.Answer(protocol::BuildRequest(Command::PrepareServerLogs)),
              Done(Command::PrepareServerLogs));
    // It holds the global key and every password hash: it is made in memory, no copy of it
    // ever lands on disk.
    EXPECT_FALSE(fs::exists(dir_ / "Temp/serverlogs.zip"));
    auto archive = driver_.FetchArchive();
    ASSERT_TRUE(archive.has_value());
    EXPECT_EQ(EntryNames(*archive),
              (std::vector<std::string>{"QuillboxServer.xml", "Scanresult_Alpha_ann.xml",
                                        "Server Logbook 2026_07.log"}));
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{"server logs prepared for download",
                                                    "server logs transmitted to remote tool"}));
    EXPECT_FALSE(fs::exists(dir_ / "Temp/serverlogs.zip"));
    driver_.Handler().EndOfConnection();
    EXPECT_FALSE(fs::exists(dir_ / "Temp/serverlogs.zip"));
}

}  // namespace
}  // namespace quillbox::server
