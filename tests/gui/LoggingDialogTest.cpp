#include <gtest/gtest.h>

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

#include "common/gui/GuiLogDisplay.h"
#include "common/gui/LoggingDialog.h"
#include "common/log/LogManager.h"
#include "platform/FileSystem.h"
#include "platform/MessageLoop.h"
#include "support/TempDir.h"

namespace quillbox::gui {
namespace {

template <class W>
W* Child(QWidget& parent, const char* name) {
    W* w = parent.findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

QString Line(int n) {
    return QString("01.02.17 10:00:00 - Info: line %1\r\n").arg(n);
}

TEST(LoggingDialogTest, ControlsAndCaptionsOfBothPrograms) {
    LoggingDialog server("Quillbox - server logging", LoggingDialog::kServerClearId);
    LoggingDialog client("Quillbox - client logging", LoggingDialog::kClientClearId);
    EXPECT_EQ(server.windowTitle(), "Quillbox - server logging");
    EXPECT_EQ(client.windowTitle(), "Quillbox - client logging");
    EXPECT_EQ(Child<QPushButton>(server, "1011")->text(), "Clear");
    EXPECT_EQ(Child<QPushButton>(client, "1001")->text(), "Clear");
    EXPECT_EQ(Child<QPushButton>(server, "1000")->text(), "Hide");
    EXPECT_EQ(Child<QRadioButton>(server, "1002")->text(), "Error");
    EXPECT_EQ(Child<QRadioButton>(server, "1003")->text(), "Warning");
    EXPECT_EQ(Child<QRadioButton>(server, "1004")->text(), "Info");
    EXPECT_EQ(server.findChild<QGroupBox*>()->title(), "Log level");
    EXPECT_TRUE(Child<QPlainTextEdit>(server, "1008")->isReadOnly());
    EXPECT_FALSE(server.isVisible());  // hidden at start
}

TEST(LoggingDialogTest, HideAndCloseBoxHideItAndLinesArrivingMeanwhileAreShownOnReopen) {
    LoggingDialog dialog("Quillbox - server logging", LoggingDialog::kServerClearId);
    dialog.ShowWindow();
    EXPECT_TRUE(dialog.isVisible());
    QTest::mouseClick(Child<QPushButton>(dialog, "1000"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.IsShownByUser());
    dialog.AddLine(Line(1));
    dialog.ShowWindow();
    EXPECT_TRUE(dialog.isVisible());
    dialog.close();  // the close box
    EXPECT_FALSE(dialog.isVisible());
    dialog.AddLine(Line(2));
    dialog.ShowWindow();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.Text(), Line(1).chopped(2) + "\n" + Line(2).chopped(2) + "\n");
}

TEST(LoggingDialogTest, ClearEmptiesTheBoxAndTheNextLineIsTheFirst) {
    LoggingDialog dialog("Quillbox - client logging", LoggingDialog::kClientClearId);
    dialog.AddLine(Line(1));
    dialog.AddLine(Line(2));
    QTest::mouseClick(Child<QPushButton>(dialog, "1001"), Qt::LeftButton);
    EXPECT_EQ(dialog.Text(), "");
    EXPECT_EQ(dialog.EntryCount(), 0);
    dialog.AddLine(Line(3));
    EXPECT_EQ(dialog.Text(), Line(3).chopped(2) + "\n");
}

TEST(LoggingDialogTest, KeepsTheNewest500EntriesAndRoomFor64000Characters) {
    LoggingDialog dialog("Quillbox - server logging", LoggingDialog::kServerClearId);
    for (int n = 1; n <= 501; ++n) {
        dialog.AddLine(Line(n));
    }
    EXPECT_EQ(dialog.EntryCount(), 500);
    EXPECT_TRUE(dialog.Text().startsWith(Line(2).chopped(2) + "\n"));
    EXPECT_TRUE(dialog.Text().endsWith(Line(501).chopped(2) + "\n"));

    // Long lines: the oldest whole lines make room, the newest line is always shown.
    dialog.AddLine(QString(900, 'a') + "\r\n");
    for (int n = 0; n < 80; ++n) {
        dialog.AddLine(QString("%1 ").arg(n, 3) + QString(997, 'b') + "\r\n");
    }
    const QString text = dialog.Text();
    EXPECT_LE(text.size(), LoggingDialog::kMaxCharacters);
    EXPECT_GE(text.size(), LoggingDialog::kMaxCharacters - 1100);
    // It starts with a whole line: one of the later long ones.
    EXPECT_TRUE(QRegularExpression("^ *\\d+ b{997}\n").match(text).hasMatch())
        << text.left(10).toStdString();
    EXPECT_TRUE(text.endsWith(" 79 " + QString(997, 'b') + "\n"));
}

TEST(LoggingDialogTest, ALevelButtonSetsTheFilterOfTheRunningLogManagerForLaterLinesOnly) {
    test::TempDir dir;
    test::ScopedWorkdir workdir(dir.path());
    platform::fs::CreateFolder(".\\logs");
    LoggingDialog dialog("Quillbox - server logging", LoggingDialog::kServerClearId);
    GuiLogDisplay display(dialog);
    platform::MessageLoop<LogReady> owner;
    LogManager manager;
    ASSERT_TRUE(manager.Start(owner.Target(), 2, LogManager::Variant::Server, &display));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.LevelFilter() == 2; }, 10000));

    manager.Target().Info("first info");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.Text().contains("first info"); }, 10000));
    QTest::mouseClick(Child<QRadioButton>(dialog, "1002"), Qt::LeftButton);
    EXPECT_EQ(manager.LevelFilter(), 0);
    manager.Target().Info("second info");
    manager.Target().Warning("a warning");
    manager.Target().Error("an error");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.Text().contains("an error"); }, 10000));
    EXPECT_TRUE(dialog.Text().contains("Info: first info"));  // not removed by the new filter
    EXPECT_FALSE(dialog.Text().contains("second info"));
    EXPECT_FALSE(dialog.Text().contains("a warning"));

    // The owner's show request reaches the window through the log manager.
    manager.WindowTarget().Post(ShowLogWindow{});
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isVisible(); }, 10000));
    manager.Stop();
}

}  // namespace
}  // namespace quillbox::gui
