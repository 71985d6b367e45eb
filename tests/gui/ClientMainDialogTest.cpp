#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include "client/gui/ChangePasswordDialog.h"
#include "client/gui/ClientMainDialog.h"
#include "common/gui/AboutDialog.h"
#include "common/program/ProgramVersion.h"
#include "gui/ClientGuiSupport.h"
#include "gui/FakeGuiClock.h"
#include "gui/ScriptedMessages.h"
#include "support/Loopback.h"
#include "support/TempDir.h"

namespace quillbox::client {
namespace {

QStringList MenuTexts(QMenu& menu) {
    QStringList texts;
    for (QAction* a : menu.actions()) {
        texts << (a->menu() != nullptr ? a->text() + ">" : a->text());
    }
    return texts;
}

QString BalloonText(gui::BalloonMessage& balloon) {
    return balloon.IsOpen() ? balloon.Window()->findChild<QLabel*>("BalloonText")->text()
                            : QString();
}

class ClientMainDialogTest : public ::testing::Test {
  protected:
    test::TempDir dir_;
    test::ScopedWorkdir workdir_{dir_.path()};
    test::ScriptedMessages messages_;
    test::FakeGuiClock clock_;
};

TEST_F(ClientMainDialogTest, TextsCaptionsTrayMenuAndAboutBox) {
    ClientMainDialog dialog(true, messages_, clock_);
    EXPECT_EQ(dialog.windowTitle(), "Quillbox - Client");
    EXPECT_EQ(MenuTexts(dialog.TrayMenu()),
              QStringList({"Show Logging", "Synchronise now", "Network>", "Shutdown Client"}));
    QMenu* network = dialog.TrayMenu().findChild<QMenu*>("Network");
    ASSERT_NE(network, nullptr);
    EXPECT_EQ(MenuTexts(*network), QStringList({"Ping Server", "Change password"}));
    EXPECT_EQ(dialog.TrayToolTip(), "Quillbox - Client");
    EXPECT_EQ(dialog.LoggingDialog().windowTitle(), "Quillbox - client logging");
    auto about = dialog.MakeAboutBox();
    EXPECT_EQ(about->windowTitle(), "About QuillboxClient");
    EXPECT_EQ(
        about->findChild<QLabel*>("AboutText")->text(),
        "Quillbox - Client, Version " + QString::fromStdString(std::string(QuillboxVersion())));

    dialog.StartInTray();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.IconShown());
    dialog.TrayMenu().findChild<QAction*>("32771")->trigger();
    EXPECT_TRUE(dialog.LoggingDialog().isVisible());
}

// With the icon in the tray, the close box hides the window there and asks nothing.
TEST_F(ClientMainDialogTest, ClosingTheWindowHidesItToTheTray) {
    ClientMainDialog dialog(true, messages_, clock_);
    dialog.StartInTray();
    dialog.show();
    ASSERT_TRUE(dialog.isVisible());
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.IconShown());
    EXPECT_TRUE(messages_.Boxes().empty());
}

// A state change turns into the tray's tooltip and its icon; the same state again keeps the icon.
TEST_F(ClientMainDialogTest, TheTrayShowsTheStateOfTheProjects) {
    ClientMainDialog dialog(true, messages_, clock_);
    dialog.StartInTray();
    const qint64 plain = dialog.TrayIcon()->icon().cacheKey();
    dialog.ShowTrayState({TrayState::Synchronising, "Quillbox - Client: synchronising P (25%)"});
    EXPECT_EQ(dialog.TrayToolTip(), "Quillbox - Client: synchronising P (25%)");
    EXPECT_EQ(dialog.ShownTrayState(), TrayState::Synchronising);
    const qint64 busy = dialog.TrayIcon()->icon().cacheKey();
    EXPECT_NE(busy, plain);
    dialog.ShowTrayState({TrayState::Synchronising, "Quillbox - Client: synchronising P (50%)"});
    EXPECT_EQ(dialog.TrayToolTip(), "Quillbox - Client: synchronising P (50%)");
    EXPECT_EQ(dialog.TrayIcon()->icon().cacheKey(), busy);
    dialog.ShowTrayState({TrayState::Failed, "Quillbox - Client: P failed at 2024-05-01 12:04:00"});
    EXPECT_EQ(dialog.ShownTrayState(), TrayState::Failed);
    EXPECT_NE(dialog.TrayIcon()->icon().cacheKey(), busy);
}

TEST_F(ClientMainDialogTest, ChangePasswordChecksItsFieldsAndOffersEveryProject) {
    const std::vector<ProjectChoice> projects = {{"P1", "anna", ""}, {"P2", "bob", ""}};
    ChangePasswordDialog dialog(projects, messages_);
    EXPECT_EQ(dialog.windowTitle(), "Change user password");
    QStringList groups;
    for (QGroupBox* g : dialog.findChildren<QGroupBox*>()) {
        groups << g->title();
    }
    EXPECT_EQ(groups, QStringList({"Step 1: choose project / user", "Step 2: change password"}));
    auto* list = dialog.findChild<QComboBox*>("1003");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(0), "P1 / anna");
    EXPECT_EQ(list->itemText(1), "P2 / bob");
    EXPECT_EQ(dialog.SelectedIndex(), 0);
    auto* oldField = dialog.findChild<QLineEdit*>("1005");
    auto* newField = dialog.findChild<QLineEdit*>("1006");
    auto* repeatField = dialog.findChild<QLineEdit*>("1007");
    for (QLineEdit* field : {oldField, newField, repeatField}) {
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    }
    auto* ok = dialog.findChild<QPushButton*>("1008");
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(dialog.findChild<QPushButton*>("1009")->text(), "Cancel");

    dialog.show();
    // Each row: what is typed, the box shown on OK (none: the dialog closes with OK).
    struct Case {
        const char* old;
        const char* next;
        const char* repeat;
        const char* box;
    } cases[] = {{"", "", "", "Fill in all edit fields!"},
                 {"pw", "new", "", "Fill in all edit fields!"},
                 {"pw", "Secret", "secret", "New password not correctly repeated!"},
                 {"pw", "secret", "secret", nullptr}};
    for (const Case& c : cases) {
        oldField->setText(c.old);
        newField->setText(c.next);
        repeatField->setText(c.repeat);
        const std::size_t before = messages_.Boxes().size();
        QTest::mouseClick(ok, Qt::LeftButton);
        if (c.box != nullptr) {
            ASSERT_EQ(messages_.Boxes().size(), before + 1) << c.box;
            EXPECT_EQ(messages_.Boxes().back().text, c.box);
            EXPECT_TRUE(dialog.isVisible());
        } else {
            EXPECT_EQ(messages_.Boxes().size(), before);
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        }
    }
    list->setCurrentIndex(1);
    EXPECT_EQ(dialog.SelectedIndex(), 1);
    EXPECT_EQ(dialog.NewPassword(), "secret");

    ChangePasswordDialog empty({}, messages_);
    EXPECT_EQ(empty.SelectedIndex(), -1);
}

TEST_F(ClientMainDialogTest, TheCoreFillsTheListAndThePingShowsItsBox) {
    const int port = test::FreePort();  // nothing listens there
    test::WriteTwoProjectClient(dir_, port, "k");
    ClientMainDialog dialog(true, messages_, clock_);
    QSignalSpy finished(&dialog, &ClientMainDialog::Finished);
    dialog.StartInTray();
    dialog.StartCore();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.Projects().size() == 2; }, 10000));
    auto change = dialog.MakeChangePasswordDialog();
    EXPECT_EQ(change->findChild<QComboBox*>("1003")->itemText(1), "P2 / bob");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dialog.LoggingDialog().Text().contains("Client application starting"); },
        10000));

    dialog.TrayMenu().findChild<QAction*>("32773")->trigger();  // "Ping Server"
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages_.Texts().contains("Ping to server FAILED"); },
                                20000));

    messages_.AnswerNext(false);
    dialog.ShutdownClient();
    EXPECT_EQ(messages_.Boxes().back().text, "Do you really want to shutdown the client?");
    QTest::qWait(50);
    EXPECT_EQ(finished.count(), 0);
    messages_.AnswerNext(true);
    dialog.TrayMenu().findChild<QAction*>("32772")->trigger();  // "Shutdown Client"
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 90000));
    EXPECT_FALSE(dialog.CoreRunning());
}

TEST_F(ClientMainDialogTest, AnUnreadableConfigurationIsReportedInBalloonsOneAtATime) {
    dir_.Write("Config/QuillboxClient.xml", "not xml");
    ClientMainDialog dialog(false, messages_, clock_);
    dialog.StartInTray();
    EXPECT_TRUE(dialog.isVisible());  // no tray: a normal window with the commands
    for (const char* name : {"Command32771", "Command32773", "Command32774", "Command32772"}) {
        ASSERT_NE(dialog.findChild<QPushButton*>(name), nullptr) << name;
    }
    dialog.StartCore();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return BalloonText(dialog.Balloon()) == "No projects available!"; }, 10000));
    EXPECT_EQ(dialog.Balloon().Window()->findChild<QLabel*>("BalloonTitle")->text(),
              "Quillbox - client");
    EXPECT_EQ(dialog.findChildren<QWidget*>("BalloonMessage").size(), 0);  // not a child
    clock_.Advance(10000);
    EXPECT_FALSE(dialog.Balloon().IsOpen());
    EXPECT_TRUE(dialog.Projects().empty());

    messages_.AnswerNext(true);
    dialog.close();  // the close box asks like "Shutdown Client"
    EXPECT_EQ(messages_.Boxes().back().text, "Do you really want to shutdown the client?");
    QSignalSpy finished(&dialog, &ClientMainDialog::Finished);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 30000));
}

}  // namespace
}  // namespace quillbox::client
