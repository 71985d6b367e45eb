#include "keyloom/gui/KeyloomDialogProgram.h"

#include <iostream>
#include <optional>
#include <string>

#include "common/gui/DialogClientKey.h"
#include "common/gui/DialogStart.h"
#include "common/gui/MessagePresenter.h"
#include "common/program/ClientKeyOption.h"
#include "keyloom/KeyloomCommandLine.h"
#include "keyloom/gui/KeyloomDialog.h"

namespace quillbox::keyloom {

int RunKeyloomDialog(int& argc, char** argv, std::span<const std::string> args) {
    ClientKeySource keySource;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (TakeClientKeyOption(args, i, keySource)) {
            continue;
        }
        if (IsArgvClientKey(arg)) {
            std::cerr << "Keyloom: " << RefusedClientKeyText() << "\n";
        } else {
            std::cerr << "Keyloom: unknown or incomplete option " << arg << "\n" << KeyloomUsage();
        }
        return 2;
    }
    int exitCode = 0;
    const std::optional<std::string> clientKey =
        gui::StartingClientKey("Keyloom", keySource, exitCode);
    if (!clientKey) {
        return exitCode;
    }
    auto app = gui::StartDialogApplication(
        argc, argv, "Keyloom", "use --stdin for the command line (see --help)", gui::kKeyloomIcon);
    if (!app) {
        return 2;
    }
    gui::QtMessagePresenter messages;
    KeyloomDialog dialog(messages, *clientKey);
    dialog.show();
    return app->exec();
}

}  // namespace quillbox::keyloom
