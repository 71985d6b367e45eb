#include "remote/gui/RemoteDialogProgram.h"

#include <iostream>

#include "common/gui/DialogPrompts.h"
#include "common/gui/DialogStart.h"
#include "common/gui/MessagePresenter.h"
#include "common/program/CommandLine.h"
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
    using Outcome = CommandLine::Outcome;
    const auto incomplete = [](const std::string& arg) {
        return Outcome::Error("unknown or incomplete argument " + arg);
    };
    CommandLine line;
    line.Flag(
        "--older-server",
        [&settings] {
            settings.transport = protocol::ClientSessionSettings::Transport::OldWire;
            return Outcome::Next();
        },
        CommandLine::FlagValue::Unknown);
    line.Value(
        "--workdir",
        [&](const std::string& folder, bool inlineGiven) {
            if (inlineGiven && folder.empty()) {
                return incomplete("--workdir=");
            }
            workdir = folder;
            return Outcome::Next();
        },
        incomplete("--workdir").error);
    line.Unknown(incomplete);
    line.Words([&incomplete](std::span<const std::string> words, std::size_t& i) {
        return incomplete(words[i]);
    });
    if (const Outcome outcome = line.Parse(args); outcome.IsError()) {
        std::cerr << "QuillboxServerRemote: " << outcome.error << "\n" << RemoteUsage();
        return 2;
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
