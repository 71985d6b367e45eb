// The remote tool's dialog against the real QuillboxServer on loopback: a ping, the download of
// the log archive, and the status line after a password the server does not accept.
#include <gtest/gtest.h>

#include <QLabel>
#include <filesystem>

#include "DialogDriver.h"
#include "ScriptedMessages.h"
#include "ScriptedPrompts.h"
#include "common/crypto/Credentials.h"
#include "common/zip/ZipArchiveReader.h"
#include "e2e/RealServerTest.h"
#include "remote/gui/RemoteDialog.h"

namespace quillbox::remote {
namespace {

namespace fs = std::filesystem;
using test::Click;
using test::Control;
using test::Type;

constexpr const char* kRemotePassword = "admin pw";

class RemoteDialogEndToEnd : public test::RealServerTest {
  protected:
    void SetUp() override {
        dir_.Write("Rootfolder/Alpha/Docs/a.txt", "a");
        StartServer(Config("<ActivateRemote>TRUE</ActivateRemote><PasswordRemote>" +
                               HashPassword(kRemotePassword) +
                               "</PasswordRemote><LogLevel>Info</LogLevel>",
                           Project(1, "Alpha", "ann", "ann-pw")));
        fs::create_directories(dir_ / "tool");
        protocol::ClientSessionSettings quick;
        quick.commandTimeoutMs = 2000;
        dialog_ = std::make_unique<RemoteDialog>(dir_ / "tool", messages_, prompts_, quick);
        QObject::connect(dialog_.get(), &RemoteDialog::ActionFinished, [this] { ++finished_; });
        dialog_->show();
        Type(*dialog_, "1001", "127.0.0.1");
        Type(*dialog_, "1002", QString::number(port_));
        Type(*dialog_, "1007", kGlobalKey);
        Type(*dialog_, "1003", kRemotePassword);
    }

    void RunAction(const char* id) {
        const int before = finished_;
        Click(*dialog_, id);
        ASSERT_TRUE(test::EventuallyInGui([&] { return finished_ > before; }));
    }
    QString Status() const { return Control<QLabel>(*dialog_, "1005")->text(); }

    test::ScriptedMessages messages_;
    test::ScriptedPrompts prompts_;
    std::unique_ptr<RemoteDialog> dialog_;
    int finished_ = 0;
};

TEST_F(RemoteDialogEndToEnd, PingsAndDownloadsTheLogArchive) {
    RunAction("1008");
    EXPECT_EQ(Status(), "Ping success") << dir_.Read("stderr.txt");

    ASSERT_TRUE(Eventually([&] { return fs::exists(dir_ / "Config/Scanresult_Alpha_ann.xml"); }));
    prompts_.ChooseNext(QString::fromStdString(dir_ / "tool/serverlogs.zip"));
    RunAction("1009");
    EXPECT_EQ(Status(), "server logs downloaded as 'serverlogs.zip'") << dir_.Read("stderr.txt");
    ZipArchiveReader zip;
    ASSERT_EQ(zip.Open(dir_ / "tool/serverlogs.zip").Code(), kZipOk);
    ASSERT_GE(zip.EntryCount(), 2);
    EXPECT_EQ(zip.Entry(0)->name, "QuillboxServer.xml");
    EXPECT_EQ(zip.Entry(1)->name, "Scanresult_Alpha_ann.xml");
}

// The server does not answer a login with a wrong password: the status line says what that
// silence means, and nothing is downloaded.
TEST_F(RemoteDialogEndToEnd, ARefusedPasswordSaysNoAnswerToTheLogin) {
    RunAction("1008");
    ASSERT_EQ(Status(), "Ping success");
    Type(*dialog_, "1003", "wrong");
    prompts_.ChooseNext(QString::fromStdString(dir_ / "tool/serverlogs.zip"));
    RunAction("1009");
    EXPECT_EQ(Status(), RemoteAdministration::kNoAnswerToLogin);
    EXPECT_FALSE(fs::exists(dir_ / "tool/serverlogs.zip"));
}

}  // namespace
}  // namespace quillbox::remote
