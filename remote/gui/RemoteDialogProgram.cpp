#include "remote/gui/RemoteDialogProgram.h"

#include <iostream>

#include "common/gui/DialogPrompts.h"
#include "common/gui/DialogStart.h"
#include "common/gui/MessagePresenter.h"
#include "common/program/ProgramStart.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "remote/RemoteCommandLine.h"
#include "remote/gui/RemoteDialog.h"

namespace quillbox::remote {

int RunRemoteDialog(int& argc, char** argv, std::span<const std::string> args) {
    std::string workdir;
    protocol::ClientSessionSettings settings;
    settings.transport = protocol::ClientSessionSettings::Transport::Own;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--older-server") {
            settings.transport = protocol::ClientSessionSettings::Transport::OldWire;
        } else if (args[i] == "--workdir" && i + 1 < args.size()) {
            workdir = args[++i];
        } else if (args[i].rfind("--workdir=", 0) == 0 && args[i].size() > 10) {
            workdir = args[i].substr(10);
        } else {
            std::cerr << "QuillboxServerRemote: unknown or incomplete argument " << args[i] << "\n"
                      << RemoteUsage();
            return 2;
        }
    }
    auto app = gui::StartDialogApplication(
        argc, argv, "QuillboxServerRemote",
        "give an action for the command line (ping, upload, download, change-password; see "
        "--help)",
        gui::kRemoteIcon);
    if (!app) {
        return 2;
    }
    if (!EnterWorkingFolder("QuillboxServerRemote", workdir)) {
        return 2;
    }
    gui::QtMessagePresenter messages;
    gui::QtDialogPrompts prompts;
    RemoteDialog dialog(platform::CurrentDirectory(), messages, prompts, settings);
    dialog.show();
    return app->exec();
}

}  // namespace quillbox::remote
