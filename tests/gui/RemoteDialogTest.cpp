// The remote tool's dialog against a scripted server on loopback: its controls, what each
// action leaves in the status line, the change-password checks, the file choosers, and that the
// window stays responsive while an action waits.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "DialogDriver.h"
#include "ScriptedMessages.h"
#include "ScriptedPrompts.h"
#include "common/zip/TransferContainer.h"
#include "remote/gui/RemoteDialog.h"
#include "remote/gui/RemotePasswordDialog.h"
#include "support/FakeServer.h"
#include "support/TempDir.h"

namespace quillbox::remote {
namespace {

namespace fs = std::filesystem;
using protocol::Command;
using test::Click;
using test::Control;
using test::Type;
using Behaviour = test::FakeServer::Behaviour;

constexpr const char* kKey = "global-key";
constexpr const char* kPassword = "remote secret";

// Short enough for the tests of silence, long enough for a loaded machine's answers.
protocol::ClientSessionSettings QuickSettings() {
    protocol::ClientSessionSettings s;
    s.commandTimeoutMs = 2500;
    s.downloadTimeoutMs = 2500;
    s.restTimeoutMs = 2500;
    s.exchangePauseMs = 0;
    s.readyPollCount = 5;
    return s;
}

class RemoteDialogTest : public ::testing::Test {
  protected:
    RemoteDialogTest() : server(kKey), dialog(dir.path(), messages, prompts, QuickSettings()) {
        server.SetRemotePassword(kPassword);
        dialog.show();
        Type(dialog, "1001", "127.0.0.1");
        Type(dialog, "1002", QString::number(server.Port()));
        Type(dialog, "1007", kKey);
        Type(dialog, "1003", kPassword);
    }

    // Presses the button and waits until its action has ended.
    void RunAction(const char* id) {
        int before = finished;
        Click(dialog, id);
        ASSERT_TRUE(test::EventuallyInGui([&] { return finished > before; }));
    }

    QString Status() const { return Control<QLabel>(dialog, "1005")->text(); }
    bool ActionsEnabled() const {
        for (const char* id : {"1006", "1008", "1004", "1009"}) {
            if (!Control<QPushButton>(dialog, id)->isEnabled()) {
                return false;
            }
        }
        return true;
    }

    test::TempDir dir;
    test::FakeServer server;
    test::ScriptedMessages messages;
    test::ScriptedPrompts prompts;
    RemoteDialog dialog;
    int finished = 0;
    QMetaObject::Connection counting =
        QObject::connect(&dialog, &RemoteDialog::ActionFinished, [this] { ++finished; });
};

TEST_F(RemoteDialogTest, ControlsCaptionAndWelcome) {
    EXPECT_EQ(dialog.windowTitle(), "Quillbox - server remote");
    EXPECT_EQ(Status(), "Welcome");
    const std::pair<const char*, const char*> buttons[] = {{"1006", "Change"},
                                                           {"1008", "Ping server"},
                                                           {"1004", "Upload XML"},
                                                           {"1009", "Download logs"}};
    for (const auto& [id, text] : buttons) {
        EXPECT_EQ(Control<QPushButton>(dialog, id)->text(), text) << id;
    }
    EXPECT_EQ(Control<QLineEdit>(dialog, "1003")->echoMode(), QLineEdit::Password);
    // The port takes digits only.
    Type(dialog, "1002", "50a00");
    EXPECT_EQ(test::TextOf(dialog, "1002"), "5000");
}

TEST_F(RemoteDialogTest, PingShowsItsResultWithoutLogin) {
    RunAction("1008");
    EXPECT_EQ(Status(), "Ping success");
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_TRUE(server.RequestsOf(Command::LoginServerRemote).empty());
}

// While the server keeps the action waiting, the window still handles events, every action
// button waits, and they come back with the action's result.
TEST_F(RemoteDialogTest, ActionsRunOffTheGuiThreadAndTheButtonsWait) {
    server.Script(Command::Ping, Behaviour::Silent, 1);
    Click(dialog, "1008");
    EXPECT_TRUE(dialog.Busy());
    EXPECT_FALSE(Control<QPushButton>(dialog, "1009")->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(dialog, "1001")->isEnabled());
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(20);
    ASSERT_TRUE(test::EventuallyInGui([this] { return finished > 0; }));
    EXPECT_GT(ticks, 5);  // the event loop kept running while the ping waited
    EXPECT_TRUE(ActionsEnabled());
    EXPECT_EQ(Status(), "Ping failed: Ping: no answer from server");
}

TEST_F(RemoteDialogTest, ChangePasswordChecksItsFieldsThenLogsInWithTheOldOne) {
    Type(dialog, "1003", "whatever was typed");
    Click(dialog, "1006");
    RemotePasswordDialog* change = dialog.PasswordDialog();
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->windowTitle(), "Change password");
    for (const char* id : {"1007", "1008", "1009"}) {
        EXPECT_EQ(Control<QLineEdit>(*change, id)->echoMode(), QLineEdit::Password) << id;
    }
    Click(*change, "1010");
    Type(*change, "1007", kPassword);
    Type(*change, "1008", "New one");
    Type(*change, "1009", "new one");
    Click(*change, "1010");
    EXPECT_EQ(messages.Texts(),
              QStringList({"Fill in all edit fields!", "New password not correctly repeated!"}));
    EXPECT_TRUE(change->isVisible());
    EXPECT_EQ(server.Connections(), 0);  // nothing was sent

    Type(*change, "1009", "New one");
    int before = finished;
    Click(*change, "1010");
    ASSERT_TRUE(test::EventuallyInGui([&] { return finished > before; }));
    EXPECT_EQ(Status(), "password changed on server");
    EXPECT_EQ(test::TextOf(dialog, "1003"), kPassword);
    EXPECT_EQ(server.RemotePassword(), "New one");
}

TEST_F(RemoteDialogTest, CancelledChangeSendsNothing) {
    Click(dialog, "1006");
    ASSERT_NE(dialog.PasswordDialog(), nullptr);
    Click(*dialog.PasswordDialog(), "1011");
    EXPECT_TRUE(test::EventuallyInGui([this] { return dialog.PasswordDialog() == nullptr; }));
    EXPECT_EQ(server.Connections(), 0);
    EXPECT_EQ(Status(), "Welcome");
}

TEST_F(RemoteDialogTest, UploadTakesTheChosenFileAndShowsItsProgress) {
    // Cancelled: no connection, and no container is left behind.
    dir.Write("XML_Config.zip", "left over");
    Click(dialog, "1004");
    EXPECT_EQ(prompts.Filters(), QStringList({"XML files (*.xml);;All files (*)"}));
    EXPECT_FALSE(fs::exists(dir / "XML_Config.zip"));
    EXPECT_EQ(server.Connections(), 0);
    EXPECT_EQ(Status(), "Welcome");

    // A file the server would ignore is refused before anything is sent.
    prompts.ChooseNext(QString::fromStdString(dir.Write("in/notes.xml", "<Notes/>")));
    Click(dialog, "1004");
    EXPECT_EQ(server.Connections(), 0);
    EXPECT_TRUE(Status().endsWith("notes.xml not sent.")) << Status().toStdString();

    std::string content =
        "<UserRights><Projectname>Alpha</Projectname><Folder1><Foldername>"
        "Rootfolder</Foldername><Group1><Groupname>staff</Groupname><Visible>"
        "TRUE</Visible><Write>TRUE</Write></Group1></Folder1>";
    content.append(6000, ' ');
    content += "</UserRights>";
    prompts.ChooseNext(QString::fromStdString(dir.Write("in/rights.xml", content)));
    RunAction("1004");
    EXPECT_EQ(Status(), "Config file rights.xml transmitted");
    EXPECT_EQ(server.LastConfigFileName(), "rights.xml");
    const std::string got = dir.Write("got.zip", server.Uploaded());
    ASSERT_TRUE(UnpackTransferContainer(got, dir / "got.xml"));
    EXPECT_EQ(dir.Read("got.xml"), content);
    EXPECT_FALSE(fs::exists(dir / "XML_Config.zip"));
    // The file's size is known beforehand: a bar, full at the end.
    const QString size = QLocale().toString(static_cast<qulonglong>(content.size()));
    EXPECT_EQ(Control<QLabel>(dialog, "transferText")->text(),
              size + " of " + size + " bytes sent");
    EXPECT_TRUE(Control<QProgressBar>(dialog, "transferBar")->isVisible());
    EXPECT_EQ(Control<QProgressBar>(dialog, "transferBar")->value(), 1000);
}

TEST_F(RemoteDialogTest, DownloadAsksWhereToSaveAndCountsTheBytes) {
    const std::string archive(3000, 'z');
    server.SetLogsArchive(archive);
    Click(dialog, "1009");  // cancelled
    EXPECT_EQ(server.Connections(), 0);
    EXPECT_EQ(Status(), "Welcome");
    const QString standard = QString::fromStdString(dir / "serverlogs.zip");
    EXPECT_EQ(prompts.Suggested(), QStringList({standard}));

    prompts.ChooseNext(standard);
    Click(dialog, "1009");
    EXPECT_EQ(Status(), "Download in progress");  // at once, before the answer
    ASSERT_TRUE(test::EventuallyInGui([this] { return finished == 1; }));
    EXPECT_EQ(Status(), "server logs downloaded as 'serverlogs.zip'");
    EXPECT_EQ(dir.Read("serverlogs.zip"), archive);
    EXPECT_EQ(Control<QLabel>(dialog, "transferText")->text(),
              QLocale().toString(3000) + " bytes received");
    EXPECT_FALSE(Control<QProgressBar>(dialog, "transferBar")->isVisible());

    const std::string elsewhere = dir / "saved/logs.zip";
    fs::create_directories(dir / "saved");
    prompts.ChooseNext(QString::fromStdString(elsewhere));
    RunAction("1009");
    EXPECT_EQ(Status(), QString::fromStdString("server logs downloaded as '" + elsewhere + "'"));
    EXPECT_EQ(dir.Read("saved/logs.zip"), archive);
}

TEST_F(RemoteDialogTest, AnUnansweredLoginAndAMissingServerEachSayWhatHappened) {
    RunAction("1008");
    Type(dialog, "1003", "guess");
    prompts.ChooseNext(QString::fromStdString(dir / "serverlogs.zip"));
    RunAction("1009");
    EXPECT_EQ(Status(), RemoteAdministration::kNoAnswerToLogin);
    EXPECT_FALSE(fs::exists(dir / "serverlogs.zip"));

    RunAction("1008");
    Type(dialog, "1002", "");  // no port: no connection at all
    prompts.ChooseNext(QString::fromStdString(dir / "serverlogs.zip"));
    RunAction("1009");
    EXPECT_EQ(Status(), "cannot connect to 127.0.0.1: (not a port from 1 to 65535)");
}

// Closing while an action runs hides the window at once; it closes once the action has ended.
TEST_F(RemoteDialogTest, ClosingWhileBusyWaitsForTheAction) {
    server.Script(Command::Ping, Behaviour::Silent, 1);
    Click(dialog, "1008");
    dialog.reject();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.Busy());
    EXPECT_TRUE(test::EventuallyInGui([this] { return !dialog.Busy(); }));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace quillbox::remote
