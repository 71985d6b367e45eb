#include "server/gui/ServerGui.h"

#include "common/gui/GuiApplication.h"
#include "common/gui/GuiSignalHandler.h"
#include "common/gui/MessagePresenter.h"
#include "common/gui/ProgramIcons.h"
#include "platform/Signals.h"
#include "server/gui/ServerMainDialog.h"

namespace quillbox::server {

int RunServerGui(int argc, char** argv) {
    // Before the application object, whose platform may start threads of its own.
    platform::SignalWaiter waiter;
    std::unique_ptr<QApplication> app = gui::StartGuiApplication("QuillboxServer", argc, argv);
    if (!app) {
        return 2;
    }
    QApplication::setApplicationName("QuillboxServer");
    QApplication::setWindowIcon(gui::ServerIcon());
    gui::QtMessagePresenter messages;
    ServerMainDialog dialog(gui::TrayDialog::TrayAvailableOnDesktop(), messages);
    // exit, not quit: quit first asks every window to close, and the main dialog's close box
    // means the shutdown question.
    QObject::connect(&dialog, &ServerMainDialog::Finished, app.get(),
                     [] { QApplication::exit(0); });
    // As in the headless mode: SIGTERM and SIGINT stop the server, SIGHUP restarts it.
    gui::GuiSignalHandler handler(waiter, &dialog, [&dialog](platform::ProcessSignal sig) {
        if (sig == platform::ProcessSignal::Hangup) {
            dialog.RestartServer();
        } else {
            dialog.StopServer();
        }
    });
    dialog.StartInTray();
    dialog.StartCore();
    return QApplication::exec();
}

}  // namespace quillbox::server
