#include "setup/gui/SetupDialogProgram.h"

#include <QDir>
#include <iostream>
#include <optional>

#include "common/crypto/Credentials.h"
#include "common/gui/DialogPrompts.h"
#include "common/gui/DialogStart.h"
#include "common/gui/MessagePresenter.h"
#include "common/program/ClientKeyInput.h"
#include "setup/gui/SetupWizard.h"

namespace quillbox::setup {

int RunSetupDialog(int& argc, char** argv, std::span<const std::string> args,
                   const SetupEnvironment& environment) {
    QString distribution = QString::fromStdString(environment.distributionFolder);
    ClientKeySource keySource;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--workdir" && i + 1 < args.size()) {
            distribution = QDir(QString::fromStdString(environment.currentDirectory))
                               .absoluteFilePath(QString::fromStdString(args[++i]));
        } else if (arg == kClientKeyStdinOption) {
            keySource.fromStdin = true;
        } else if (arg == kClientKeyFileOption && i + 1 < args.size() && !args[i + 1].empty()) {
            keySource.file = args[++i];
        } else if (arg.rfind(std::string(kClientKeyFileOption) + "=", 0) == 0 &&
                   arg.size() > kClientKeyFileOption.size() + 1) {
            keySource.file = arg.substr(kClientKeyFileOption.size() + 1);
        } else if (IsArgvClientKey(arg)) {
            std::cerr << "QuillboxSetup: " << RefusedClientKeyText() << "\n";
            return 2;
        } else {
            std::cerr << "QuillboxSetup: unknown or incomplete option " << arg << "\n"
                      << SetupUsage();
            return 2;
        }
    }
    if (keySource.fromStdin && !keySource.file.empty()) {
        std::cerr << "QuillboxSetup: give either --client-key-stdin or --client-key-file\n";
        return 2;
    }
    std::string clientKey(kDefaultClientPasswordKey);
    if (keySource.Given()) {
        std::string error;
        const std::optional<std::string> key = ReadClientKey(keySource, std::cin, error);
        if (!key) {
            std::cerr << "QuillboxSetup: " << error << "\n";
            return 1;
        }
        clientKey = *key;
    }
    auto app = gui::StartDialogApplication(
        argc, argv, "QuillboxSetup", "use --server or --client for the command line (see --help)",
        gui::kSetupIcon);
    if (!app) {
        return 2;
    }
    // Between two windows none is open; setup ends when the wizard says so.
    QApplication::setQuitOnLastWindowClosed(false);

    gui::QtMessagePresenter messages;
    gui::QtDialogPrompts prompts;
    // The distribution's README stands for the product's pages.
    const QUrl readme = QUrl::fromLocalFile(QDir(distribution).absoluteFilePath("README.md"));
    QUrl installHelp = readme;
    installHelp.setFragment("quillboxsetup");
    SetupWizard wizard(distribution.toStdString(),
                       SetupContext{messages, prompts, readme, installHelp}, clientKey);
    QObject::connect(&wizard, &SetupWizard::Finished, app.get(),
                     [](int code) { QApplication::exit(code); });
    wizard.Start();
    return app->exec();
}

}  // namespace quillbox::setup
