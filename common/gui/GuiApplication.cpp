#include "common/gui/GuiApplication.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace quillbox::gui {
namespace {

void PrintNoDisplay(const char* program) {
    std::fprintf(stderr,
                 "%s: no display to show the GUI on; start it with --headless to run without "
                 "GUI\n",
                 program);
}

// While the application object is made: a platform plugin that cannot open a display ends the
// program with a fatal message; it ends with our one line instead, and the plugin's own
// warnings are not shown.
void StartupMessages(QtMsgType type, const QMessageLogContext&, const QString&) {
    if (type == QtFatalMsg) {
        PrintNoDisplay(program_invocation_short_name);
        std::fflush(stderr);
        ::_exit(2);
    }
}

bool AnyDisplayNamed() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

}  // namespace

std::unique_ptr<QApplication> StartGuiApplication(const char* program, int& argc, char** argv) {
    if (!AnyDisplayNamed()) {
        PrintNoDisplay(program);
        return nullptr;
    }
    const QtMessageHandler previous = qInstallMessageHandler(StartupMessages);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    app->setQuitOnLastWindowClosed(false);
    return app;
}

}  // namespace quillbox::gui
