#include "common/gui/DialogStart.h"

#include "common/gui/ProgramIcons.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// The icons live in a static library: their registration must be asked for by name, outside
// any namespace.
static void RegisterDialogIcons() {
    Q_INIT_RESOURCE(icons);
}

namespace quillbox::gui {

void LoadDialogIcons() {
    RegisterDialogIcons();
}

namespace {

std::string& NoDisplayLine() {
    static std::string line;
    return line;
}

void SayNoDisplay() {
    std::fprintf(stderr, "%s\n", NoDisplayLine().c_str());
    std::fflush(stderr);
}

// While the application starts: warnings are dropped, and the fatal error Qt raises when no
// platform plug-in can reach a display becomes the one line and exit code 2.
void StartupMessages(QtMsgType type, const QMessageLogContext&, const QString&) {
    if (type == QtFatalMsg) {
        SayNoDisplay();
        std::_Exit(2);
    }
}

bool DisplayNamed() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

}  // namespace

std::unique_ptr<QApplication> StartDialogApplication(int& argc, char** argv, const char* program,
                                                     const char* commandLineMode,
                                                     const QString& iconPath) {
    NoDisplayLine() =
        std::string(program) + ": no display to show the dialog on; " + commandLineMode;
    if (!DisplayNamed()) {
        SayNoDisplay();
        return nullptr;
    }
    const QtMessageHandler previous = qInstallMessageHandler(StartupMessages);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    LoadDialogIcons();
    QApplication::setApplicationName(program);
    QApplication::setWindowIcon(SvgIcon(iconPath));
    return app;
}

}  // namespace quillbox::gui
