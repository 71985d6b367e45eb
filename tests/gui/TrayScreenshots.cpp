// Renders every window of the tray programs to PNG files in the folder given as the argument:
// both main dialogs, the log windows holding lines, the tray menus, the balloons, the about box
// and the change-password dialog. No core runs; the windows get plausible contents.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "client/gui/ChangePasswordDialog.h"
#include "client/gui/ClientMainDialog.h"
#include "common/gui/AboutDialog.h"
#include "common/gui/MessagePresenter.h"
#include "gui/FakeGuiClock.h"
#include "gui/ScriptedMessages.h"
#include "server/gui/ServerMainDialog.h"
#include "support/TempDir.h"

namespace {

QString g_folder;  // where the pictures go; set once in main

bool Save(QWidget* widget, const char* name) {
    QApplication::processEvents();
    const QString path = QDir(g_folder).filePath(QString(name) + ".png");
    const bool ok = widget->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.toLocal8Bit().constData());
    return ok;
}

bool SaveMenu(QMenu& menu, const char* name) {
    menu.popup(QPoint(40, 40));
    QApplication::processEvents();
    const bool ok = Save(&menu, name);
    menu.hide();
    return ok;
}

void SetLabel(QWidget& parent, const char* id, const char* text) {
    if (auto* label = parent.findChild<QLabel*>(id)) {
        label->setText(text);
    }
}

void FillLog(quillbox::gui::LoggingDialog& log, const QStringList& lines) {
    for (const QString& line : lines) {
        log.AddLine("24.03.25 09:1" + line + "\r\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "Usage: TrayScreenshots FOLDER\n");
        return 2;
    }
    g_folder = argv[1];
    QDir().mkpath(g_folder);
    using namespace quillbox;
    // The cores are never started, but they work relative to the working folder.
    test::TempDir dir;
    test::ScopedWorkdir workdir(dir.path());
    test::ScriptedMessages messages;
    test::FakeGuiClock clock;
    bool ok = true;

    server::ServerMainDialog serverDialog(false, messages);
    SetLabel(serverDialog, "1010", "active connections: 2");
    SetLabel(serverDialog, "1011", "total number connections today: 37");
    SetLabel(serverDialog, "1012", "number parallel connections today: 3");
    serverDialog.show();
    ok &= Save(&serverDialog, "server-main-dialog");
    serverDialog.TrayMenu().setDefaultAction(serverDialog.TrayMenu().actions().first());
    ok &= SaveMenu(serverDialog.TrayMenu(), "server-tray-menu");
    ok &= Save(serverDialog.MakeAboutBox().get(), "server-about");
    gui::LoggingDialog& serverLog = serverDialog.LoggingDialog();
    FillLog(serverLog, {"2:05 - Info: Project 'Drawings': scan started",
                        "2:06 - Info: Project 'Drawings': scan finished, 1824 files",
                        "3:41 - Info: User 'anna' logged in to project 'Drawings' from 'ws-04'",
                        "3:42 - Info: User 'anna' logged out",
                        "4:10 - Warning: terminating thread 17 due to time out",
                        "5:00 - Error: No projects available!"});
    serverLog.SetLevelFilter(2);
    serverLog.ShowWindow();
    ok &= Save(&serverLog, "server-logging");

    client::ClientMainDialog clientDialog(false, messages, clock);
    clientDialog.show();
    ok &= Save(&clientDialog, "client-main-dialog");
    ok &= SaveMenu(clientDialog.TrayMenu(), "client-tray-menu");
    if (QMenu* network = clientDialog.TrayMenu().findChild<QMenu*>("Network")) {
        ok &= SaveMenu(*network, "client-tray-menu-network");
    }
    gui::LoggingDialog& clientLog = clientDialog.LoggingDialog();
    FillLog(clientLog, {"0:00 - Warning: Client application starting",
                        "0:00 - Info: Starting project 'Drawings'; Rootpath: /home/anna/Drawings",
                        "0:01 - Info: project 'Drawings' starts scanning project",
                        "0:01 - Info: project 'Drawings' scan successful",
                        "0:02 - Warning: User password will be updated on server at next regular "
                        "scan - please wait...!"});
    clientLog.SetLevelFilter(2);
    clientLog.ShowWindow();
    ok &= Save(&clientLog, "client-logging");

    clientDialog.Balloon().ShowBalloonMessage("Received new / updated files from server", 10,
                                              gui::BalloonMessage::Icon::Information);
    ok &= Save(clientDialog.Balloon().Window(), "client-balloon");
    clientDialog.Balloon().ShowBalloonMessage("Error on socket re-initialisation!", 10,
                                              gui::BalloonMessage::Icon::Error);
    ok &= Save(clientDialog.Balloon().Window(), "client-balloon-error");
    clientDialog.Balloon().Close();

    client::ChangePasswordDialog change({{"Drawings", "anna", ""}, {"Invoices", "anna", ""}},
                                        messages);
    change.findChild<QLineEdit*>("1005")->setText("old secret");
    change.findChild<QLineEdit*>("1006")->setText("new secret");
    change.findChild<QLineEdit*>("1007")->setText("new secret");
    change.show();
    ok &= Save(&change, "client-change-password");
    return ok ? 0 : 1;
}
