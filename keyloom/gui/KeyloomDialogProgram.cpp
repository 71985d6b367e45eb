#include "keyloom/gui/KeyloomDialogProgram.h"

#include <iostream>
#include <optional>
#include <string>

#include "common/crypto/Credentials.h"
#include "common/gui/DialogStart.h"
#include "common/gui/MessagePresenter.h"
#include "common/program/ClientKeyInput.h"
#include "keyloom/KeyloomCommandLine.h"
#include "keyloom/gui/CKeyloomDlg.h"

namespace quillbox::keyloom {

int RunKeyloomDialog(int& argc, char** argv, std::span<const std::string> args) {
    ClientKeySource keySource;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == kClientKeyStdinOption) {
            keySource.fromStdin = true;
        } else if (arg == kClientKeyFileOption && i + 1 < args.size() && !args[i + 1].empty()) {
            keySource.file = args[++i];
        } else if (arg.rfind(std::string(kClientKeyFileOption) + "=", 0) == 0 &&
                   arg.size() > kClientKeyFileOption.size() + 1) {
            keySource.file = arg.substr(kClientKeyFileOption.size() + 1);
        } else if (IsArgvClientKey(arg)) {
            std::cerr << "Keyloom: " << RefusedClientKeyText() << "\n";
            return 2;
        } else {
            std::cerr << "Keyloom: unknown or incomplete option " << arg << "\n" << KeyloomUsage();
            return 2;
        }
    }
    if (keySource.fromStdin && !keySource.file.empty()) {
        std::cerr << "Keyloom: give either --client-key-stdin or --client-key-file\n";
        return 2;
    }
    std::string clientKey(kDefaultClientPasswordKey);
    if (keySource.Given()) {
        std::string error;
        const std::optional<std::string> key = ReadClientKey(keySource, std::cin, error);
        if (!key) {
            std::cerr << "Keyloom: " << error << "\n";
            return 1;
        }
        clientKey = *key;
    }
    auto app = gui::StartDialogApplication(
        argc, argv, "Keyloom", "use --stdin for the command line (see --help)", gui::kKeyloomIcon);
    if (!app) {
        return 2;
    }
    gui::QtMessagePresenter messages;
    CKeyloomDlg dialog(messages, clientKey);
    dialog.show();
    return app->exec();
}

}  // namespace quillbox::keyloom
