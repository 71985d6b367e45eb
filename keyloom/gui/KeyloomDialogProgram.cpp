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
    using Outcome = CommandLine::Outcome;
    const auto incomplete = [](const std::string& arg) {
        return Outcome::Error("unknown or incomplete option " + arg);
    };
    CommandLine line;
    AddClientKeyOptions(line, keySource, incomplete);
    RefuseOtherArguments(line, incomplete);
    if (const Outcome outcome = line.Parse(args); outcome.IsError()) {
        std::cerr << "Keyloom: " << outcome.error << "\n"
                  << (outcome.withUsage ? KeyloomUsage() : "");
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
