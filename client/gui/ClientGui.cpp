#include "client/gui/ClientGui.h"

#include "client/ClientCoreMessages.h"
#include "client/gui/ClientMainDialog.h"
#include "common/gui/GuiApplication.h"
#include "common/gui/GuiClock.h"
#include "common/gui/GuiSignalHandler.h"
#include "common/gui/MessagePresenter.h"
#include "common/gui/ProgramIcons.h"
#include "platform/Signals.h"

namespace quillbox::client {

int RunClientGui(int argc, char** argv) {
    // Before the application object, whose platform may start threads of its own.
    platform::SignalWaiter waiter(true);
    std::unique_ptr<QApplication> app = gui::StartGuiApplication("QuillboxClient", argc, argv);
    if (!app) {
        return 2;
    }
    QApplication::setApplicationName("QuillboxClient");
    QApplication::setWindowIcon(gui::ClientIcon());
    gui::QtMessagePresenter messages;
    ClientMainDialog dialog(gui::TrayDialog::TrayAvailableOnDesktop(), messages,
                            gui::GuiClock::System());
    // exit, not quit: quit first asks every window to close, and the main dialog's close box
    // means the shutdown question.
    QObject::connect(&dialog, &ClientMainDialog::Finished, app.get(),
                     [] { QApplication::exit(0); });
    // As in the headless mode: SIGUSR1 synchronises every project at once, SIGHUP reads the
    // configuration again, the other signals shut the client down without asking.
    gui::GuiSignalHandler handler(waiter, &dialog, [&dialog](platform::ProcessSignal sig) {
        if (sig == platform::ProcessSignal::User1) {
            dialog.SynchroniseNow();
        } else if (sig == platform::ProcessSignal::Hangup) {
            dialog.CoreTarget().Post(ReloadClient{});
        } else {
            dialog.StopClient();
        }
    });
    dialog.StartInTray();
    dialog.StartCore();
    return QApplication::exec();
}

}  // namespace quillbox::client
