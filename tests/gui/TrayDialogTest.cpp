#include <gtest/gtest.h>

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>

#include "common/gui/TrayDialog.h"

namespace quillbox::gui {
namespace {

class TestTrayDialog : public TrayDialog {
  public:
    using TrayDialog::TrayDialog;
    int closeRequests = 0;

  protected:
    void OnCloseRequested() override { ++closeRequests; }
};

TEST(TrayDialogTest, StartsInTheTrayAndMinimisingTwiceLeavesOneIcon) {
    TestTrayDialog dialog(true);
    dialog.SetTrayToolTip("Quillbox - Server");
    dialog.StartInTray();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.IconShown());
    EXPECT_TRUE(dialog.TrayIcon()->isVisible());
    EXPECT_EQ(dialog.TrayToolTip(), "Quillbox - Server");

    emit dialog.TrayIcon()->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.IconShown());  // no icon while the window is shown
    EXPECT_FALSE(dialog.TrayIcon()->isVisible());

    dialog.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 10000));
    EXPECT_TRUE(dialog.IconShown());
    dialog.MinimiseToTray();
    dialog.showMinimized();
    QTest::qWait(50);
    EXPECT_TRUE(dialog.IconShown());
    EXPECT_EQ(dialog.findChildren<QSystemTrayIcon*>().size(), 1);

    dialog.RestoreFromTray();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.isMinimized());
}

TEST(TrayDialogTest, WithoutANotificationAreaItStaysANormalWindow) {
    TestTrayDialog dialog(false);
    dialog.StartInTray();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.IconShown());
    dialog.showMinimized();
    QTest::qWait(50);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.IconShown());
    EXPECT_FALSE(dialog.TrayIcon()->isVisible());

    dialog.close();  // the close box asks the derived dialog and closes nothing itself
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.closeRequests, 2);
    EXPECT_TRUE(dialog.isVisible());
}

TEST(TrayDialogTest, ToolTipIsCutAndTheFirstMenuItemBecomesTheDefaultAfterTheFirstOpening) {
    TestTrayDialog dialog(true);
    dialog.SetTrayToolTip(QString(70, 't'));
    EXPECT_EQ(dialog.TrayToolTip().size(), TrayDialog::kMaxToolTipLength);

    QMenu menu;
    QAction* first = menu.addAction("Show logging");
    menu.addAction("Shutdown Server");
    dialog.SetTrayMenu(&menu);
    EXPECT_EQ(dialog.TrayIcon()->contextMenu(), &menu);
    EXPECT_EQ(menu.defaultAction(), nullptr);
    menu.popup(QPoint(10, 10));
    menu.hide();
    EXPECT_EQ(menu.defaultAction(), first);
}

}  // namespace
}  // namespace quillbox::gui
