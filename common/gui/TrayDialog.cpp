#include "common/gui/TrayDialog.h"

#include <QCloseEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

namespace quillbox::gui {

TrayDialog::TrayDialog(bool trayAvailable, QWidget* parent)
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

TrayDialog::~TrayDialog() {
    if (iconShown_) {
        tray_->hide();
    }
}

bool TrayDialog::TrayAvailableOnDesktop() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayDialog::SetTrayIcon(const QIcon& icon) {
    tray_->setIcon(icon);
}

void TrayDialog::SetTrayToolTip(const QString& tip) {
    tray_->setToolTip(tip.left(kMaxToolTipLength));
}

QString TrayDialog::TrayToolTip() const {
    return tray_->toolTip();
}

void TrayDialog::SetTrayMenu(QMenu* menu) {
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

void TrayDialog::SetUpMainTray(const QIcon& icon, const QString& tip, QMenu* menu) {
    SetTrayIcon(icon);
    SetTrayToolTip(tip);
    SetTrayMenu(menu);
    SetTrayMode(true);
    SetIconStaysWhileShown(true);
}

void TrayDialog::StartInTray() {
    if (trayMode_ && trayAvailable_) {
        MinimiseToTray();
        return;
    }
    show();
}

void TrayDialog::MinimiseToTray() {
    if (!trayMode_ || !trayAvailable_) {
        return;
    }
    if (iconShown_) {
        if (iconStays_) {
            hide();
        }
        return;
    }
    tray_->show();
    iconShown_ = true;
    hide();
}

void TrayDialog::RestoreFromTray() {
    if (!trayMode_ || !iconShown_) {
        return;
    }
    if (!iconStays_) {
        tray_->hide();
        iconShown_ = false;
    }
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TrayDialog::changeEvent(QEvent* event) {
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

void TrayDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    OnCloseRequested();
}

void TrayDialog::reject() {
    OnCloseRequested();
}

}  // namespace quillbox::gui
