#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTreeWidget>

#include "common/gui/AboutDialog.h"
#include "common/program/ProgramVersion.h"
#include "gui/ScriptedMessages.h"
#include "platform/Tcp.h"
#include "protocol/ClientSession.h"
#include "server/gui/ServerMainDialog.h"
#include "support/Loopback.h"
#include "support/MonthLogFile.h"
#include "support/QuietReporter.h"
#include "support/ServerConfigXml.h"
#include "support/TempDir.h"

namespace quillbox::server {
namespace {

QString Text(QWidget& w, const char* name) {
    auto* label = w.findChild<QLabel*>(name);
    return label != nullptr ? label->text() : QString("<none>");
}

QStringList MenuTexts(QMenu& menu) {
    QStringList texts;
    for (QAction* a : menu.actions()) {
        texts << a->text();
    }
    return texts;
}

// A server core in a folder of its own, on a free port.
class ServerMainDialogTest : public ::testing::Test {
  protected:
    ServerMainDialogTest() {
        dir_.Write("Config/QuillboxServer.xml",
                   test::ServerConfigXml("<GlobalKey>k</GlobalKey><LogLevel>Info</LogLevel>"
                                         "<TCPIPListenPort>" +
                                             std::to_string(port_) + "</TCPIPListenPort>",
                                         test::ProjectXml(1, "P1", "anna", "pw")));
    }

    test::TempDir dir_;
    test::ScopedWorkdir workdir_{dir_.path()};
    int port_ = test::FreePort();
    test::ScriptedMessages messages_;
};

TEST_F(ServerMainDialogTest, TextsCaptionsTrayMenuAndAboutBox) {
    ServerMainDialog dialog(true, messages_);
    EXPECT_EQ(dialog.windowTitle(), "Quillbox - Server");
    EXPECT_EQ(dialog.findChild<QGroupBox*>()->title(), "Network connection status");
    EXPECT_EQ(Text(dialog, "1010"), "number connections");
    EXPECT_EQ(Text(dialog, "1011"), "number connections today");
    EXPECT_EQ(Text(dialog, "1012"), "number connections parallel");
    EXPECT_EQ(MenuTexts(dialog.TrayMenu()),
              QStringList({"Show logging", "Restart Server", "Shutdown Server"}));
    EXPECT_EQ(dialog.TrayIcon()->contextMenu(), &dialog.TrayMenu());
    EXPECT_EQ(dialog.TrayToolTip(), "Quillbox - Server");
    EXPECT_FALSE(dialog.TrayIcon()->icon().isNull());
    EXPECT_EQ(dialog.LoggingDialog().windowTitle(), "Quillbox - server logging");

    auto about = dialog.MakeAboutBox();
    EXPECT_EQ(about->windowTitle(), "About QuillboxServer");
    EXPECT_EQ(
        about->findChild<QLabel*>("AboutText")->text(),
        "Quillbox - Server, Version " + QString::fromStdString(std::string(QuillboxVersion())));
    EXPECT_EQ(about->findChild<QPushButton*>()->text(), "OK");

    dialog.StartInTray();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.IconShown());
    dialog.TrayMenu().findChild<QAction*>("32773")->trigger();  // "Show logging"
    EXPECT_TRUE(dialog.LoggingDialog().isVisible());
}

TEST_F(ServerMainDialogTest, AListenerThatCannotListenIsToldInABoxWhileTheCoreGoesOn) {
    platform::TcpSocket taken;
    ASSERT_TRUE(taken.Create() && taken.Listen(port_, 1));
    ServerMainDialog dialog(true, messages_);
    QSignalSpy finished(&dialog, &ServerMainDialog::Finished);
    dialog.StartInTray();
    dialog.StartCore();
    // The box is the dialog's; the core has filled its lines meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages_.Boxes().empty(); }, 10000));
    EXPECT_EQ(
        messages_.Texts(),
        QStringList{QString("cannot listen on 0.0.0.0:%1: Address already in use").arg(port_)});
    EXPECT_EQ(messages_.Boxes()[0].title, "Quillbox - Server");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Text(dialog, "1010") == "current connections: 0"; }, 10000));
    dialog.StopServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 30000));
}

TEST_F(ServerMainDialogTest, ALogbookThatCannotBeOpenedIsToldInABoxOnTheGuiThread) {
    dir_.Write("logs", "a file where the logs folder belongs");
    ServerMainDialog dialog(true, messages_);
    QSignalSpy finished(&dialog, &ServerMainDialog::Finished);
    dialog.StartInTray();
    dialog.StartCore();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages_.Boxes().empty(); }, 10000));
    const std::string logbook = test::MonthLogFile("Server Logbook").substr(5);  // after "logs/"
    EXPECT_TRUE(messages_.Boxes()[0].text.endsWith(
        QString::fromStdString("beim Zugriff auf die Datei '.\\logs\\" + logbook + "'")))
        << messages_.Boxes()[0].text.toStdString();
    // The lines still reach the log window.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return dialog.LoggingDialog().Text().contains("Warning:"); }, 10000));
    dialog.StopServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 30000));
}

TEST_F(ServerMainDialogTest, TheLinesFollowTheCoreAndShutdownAsksFirst) {
    ServerMainDialog dialog(true, messages_);
    QSignalSpy finished(&dialog, &ServerMainDialog::Finished);
    dialog.StartInTray();
    dialog.StartCore();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Text(dialog, "1010") == "current connections: 0"; }, 10000));
    EXPECT_EQ(Text(dialog, "1011"), "total number connections today: 0");
    EXPECT_EQ(Text(dialog, "1012"), "number parallel connections today: 0");
    ASSERT_TRUE(test::WaitUntilServing(port_, 400));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Text(dialog, "1011") != "total number connections today: 0"; }, 10000));

    platform::TcpSocket open;
    ASSERT_TRUE(open.Create() && open.Connect("127.0.0.1", port_));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Text(dialog, "1010") == "active connections: 1"; }, 10000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return dialog.LoggingDialog().Text().contains("Info:"); }, 10000));

    messages_.AnswerNext(false);
    dialog.TrayMenu().findChild<QAction*>("32772")->trigger();  // "Shutdown Server", answered No
    ASSERT_EQ(messages_.Boxes().size(), 1u);
    EXPECT_EQ(messages_.Boxes()[0].text, "Do you really want to shutdown the server?");
    EXPECT_TRUE(messages_.Boxes()[0].question);
    QTest::qWait(100);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(test::AnswersPing(port_));

    messages_.AnswerNext(true);
    dialog.ShutdownServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 30000));
    EXPECT_FALSE(dialog.CoreRunning());
    EXPECT_FALSE(test::AnswersPing(port_));
}

TEST_F(ServerMainDialogTest, WithoutATrayTheWindowStaysAndItsCloseBoxAsksLikeShutdown) {
    ServerMainDialog dialog(false, messages_);
    dialog.StartInTray();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.IconShown());
    for (const char* name : {"Command32773", "Command32774", "Command32772", "CommandAbout"}) {
        auto* button = dialog.findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_TRUE(button->isVisible()) << name;
    }
    dialog.showMinimized();
    QTest::qWait(50);
    EXPECT_TRUE(dialog.isVisible());

    dialog.close();
    ASSERT_EQ(messages_.Boxes().size(), 1u);
    EXPECT_EQ(messages_.Boxes()[0].text, "Do you really want to shutdown the server?");
    EXPECT_TRUE(dialog.isVisible());
}

// The window lists the projects with their last scan and the users logged in now: a user who
// logs in appears with the project and the address, and goes at the log-out.
TEST_F(ServerMainDialogTest, TheWindowListsTheProjectsAndTheUsersLoggedInNow) {
    dir_.Write("Rootfolder/P1/a.txt", "a");
    ServerMainDialog dialog(true, messages_);
    QSignalSpy finished(&dialog, &ServerMainDialog::Finished);
    dialog.StartInTray();
    dialog.StartCore();
    QTreeWidget& projects = dialog.ProjectList();
    QTreeWidget& users = dialog.UserList();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return projects.topLevelItemCount() == 1 &&
                   projects.topLevelItem(0)->text(2) != "not yet";
        },
        10000))
        << projects.topLevelItemCount()
        << (projects.topLevelItemCount() > 0 ? projects.topLevelItem(0)->text(2).toStdString()
                                             : "");
    EXPECT_EQ(projects.topLevelItem(0)->text(0), "P1");
    EXPECT_EQ(projects.topLevelItem(0)->text(2).size(), 19);  // "2024-05-01 12:00:03"
    EXPECT_EQ(users.topLevelItemCount(), 0);
    ASSERT_TRUE(test::WaitUntilServing(port_, 400));

    protocol::ClientSessionSettings s;
    s.serverAddress = "127.0.0.1";
    s.serverPort = port_;
    s.globalKey = "k";
    s.localRoot = dir_ / "client";
    s.tempFolder = dir_ / "clienttemp";
    protocol::ClientSession session(s, std::make_unique<test::QuietReporter>());
    ASSERT_TRUE(session.CreateConnection());
    ASSERT_TRUE(session.ConnectAndLogin("P1", "anna", "pw", "ws"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return users.topLevelItemCount() == 1; }, 10000));
    EXPECT_EQ(users.topLevelItem(0)->text(0), "anna");
    EXPECT_EQ(users.topLevelItem(0)->text(1), "P1");
    EXPECT_EQ(users.topLevelItem(0)->text(2), "127.0.0.1");
    ASSERT_TRUE(session.Logout());
    EXPECT_TRUE(QTest::qWaitFor([&] { return users.topLevelItemCount() == 0; }, 10000));

    // The icon stays in the tray while the window is shown.
    dialog.RestoreFromTray();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.IconShown());
    dialog.StopServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 30000));
}

}  // namespace
}  // namespace quillbox::server
