// The base of both tray programs' main dialogs: a dialog that owns one notification-area icon,
// hides itself into the tray when minimised and comes back on a double-click on the icon. Where
// the desktop has no notification area, it stays a normal window (the derived dialog then
// offers the tray commands itself). GUI thread only.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>

class QMenu;
class QSystemTrayIcon;

namespace quillbox::gui {

class TrayDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kMaxToolTipLength = 63;

    // trayAvailable: whether the desktop has a notification area (see TrayAvailableOnDesktop).
    explicit TrayDialog(bool trayAvailable, QWidget* parent = nullptr);
    ~TrayDialog() override;

    static bool TrayAvailableOnDesktop();

    // Settings the derived dialogs make while they initialise.
    void SetTrayIcon(const QIcon& icon);
    void SetTrayToolTip(const QString& tip);  // cut to its first 63 characters
    void SetTrayMenu(QMenu* menu);            // not owned; shown on a right-click on the icon
    void SetTrayMode(bool on) { trayMode_ = on; }
    // On: the icon stays in the tray while the window is shown, as users of tray programs
    // expect, and the window only hides when it goes to the tray. Off (the default): the icon
    // is there only while the window is hidden.
    void SetIconStaysWhileShown(bool on) { iconStays_ = on; }
    // A program's main window in the tray: icon, tip and menu, tray mode on and the icon kept
    // while the window is shown.
    void SetUpMainTray(const QIcon& icon, const QString& tip, QMenu* menu);
    // Shows the dialog: in tray mode on a desktop with a tray, minimised into the tray at once.
    void StartInTray();

    bool TrayAvailable() const { return trayAvailable_; }
    bool TrayMode() const { return trayMode_; }
    bool IconShown() const { return iconShown_; }
    QSystemTrayIcon* TrayIcon() const { return tray_; }
    QString TrayToolTip() const;

    // What the icon's mouse actions do; a double-click restores the dialog.
    void MinimiseToTray();
    void RestoreFromTray();

  protected:
    // The window's close box and Escape; the derived dialog decides (usually: ask, then end).
    virtual void OnCloseRequested() {}

    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    bool trayAvailable_;
    bool trayMode_ = true;
    bool iconShown_ = false;
    bool iconStays_ = false;
    QSystemTrayIcon* tray_;  // child of this dialog
    QMenu* menu_ = nullptr;
};

}  // namespace quillbox::gui
