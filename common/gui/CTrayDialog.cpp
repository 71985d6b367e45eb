#include "common/gui/CTrayDialog.h"

#include <QCloseEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

namespace quillbox::gui {

CTrayDialog::CTrayDialog(bool trayAvailable, QWidget* parent)
    : QDialog(parent), trayAvailable_(trayAvailable), tray_(new QSystemTrayIcon(this)) {
    // A main dialog, not a transient box: minimise and maximise like any program window.
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    connect(tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Trays that speak the status-notifier protocol report no double-click, only
                // the single activation; both bring the window back.
                if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) {
                    RestoreFromTray();
                }
            });
}

CTrayDialog::~CTrayDialog() {
    if (iconShown_) {
        tray_->hide();
    }
}

bool CTrayDialog::TrayAvailableOnDesktop() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void CTrayDialog::SetTrayIcon(const QIcon& icon) {
    tray_->setIcon(icon);
}

void CTrayDialog::SetTrayToolTip(const QString& tip) {
    tray_->setToolTip(tip.left(kMaxToolTipLength));
}

QString CTrayDialog::TrayToolTip() const {
    return tray_->toolTip();
}

void CTrayDialog::SetTrayMenu(QMenu* menu) {
    menu_ = menu;
    tray_->setContextMenu(menu);
    if (menu != nullptr) {
        // After the first opening the first item is drawn as the default one.
        connect(menu, &QMenu::aboutToHide, this, [menu] {
            if (!menu->actions().isEmpty()) {
                menu->setDefaultAction(menu->actions().first());
            }
        });
    }
}

void CTrayDialog::StartInTray() {
    if (trayMode_ && trayAvailable_) {
        MinimiseToTray();
        return;
    }
    show();
}

void CTrayDialog::MinimiseToTray() {
    if (!trayMode_ || !trayAvailable_ || iconShown_) {
        return;
    }
    tray_->show();
    iconShown_ = true;
    hide();
}

void CTrayDialog::RestoreFromTray() {
    if (!trayMode_ || !iconShown_) {
        return;
    }
    tray_->hide();
    iconShown_ = false;
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void CTrayDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && trayMode_ &&
        trayAvailable_) {
        // Hidden after the state change has been handled, not inside it.
        QTimer::singleShot(0, this, [this] {
            if (isMinimized()) {
                MinimiseToTray();
            }
        });
    }
}

void CTrayDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    OnCloseRequested();
}

void CTrayDialog::reject() {
    OnCloseRequested();
}

}  // namespace quillbox::gui
