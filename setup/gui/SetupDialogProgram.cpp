#include "setup/gui/SetupDialogProgram.h"

#include <QDir>
#include <iostream>
#include <optional>

#include "common/gui/DialogClientKey.h"
#include "common/gui/DialogPrompts.h"
#include "common/gui/DialogStart.h"
#include "common/gui/MessagePresenter.h"
#include "common/program/ClientKeyOption.h"
#include "setup/gui/SetupWizard.h"

namespace quillbox::setup {

int RunSetupDialog(int& argc, char** argv, std::span<const std::string> args,
                   const SetupEnvironment& environment) {
    QString distribution = QString::fromStdString(environment.distributionFolder);
    ClientKeySource keySource;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool inlineWorkdir = arg.rfind("--workdir=", 0) == 0 && arg.size() > 10;
        if ((arg == "--workdir" && i + 1 < args.size()) || inlineWorkdir) {
            const std::string folder = inlineWorkdir ? arg.substr(10) : args[++i];
            distribution = QDir(QString::fromStdString(environment.currentDirectory))
                               .absoluteFilePath(QString::fromStdString(folder));
        } else if (TakeClientKeyOption(args, i, keySource)) {
            // taken into keySource
        } else if (IsArgvClientKey(arg)) {
            std::cerr << "QuillboxSetup: " << RefusedClientKeyText() << "\n";
            return 2;
        } else {
            std::cerr << "QuillboxSetup: unknown or incomplete option " << arg << "\n"
                      << SetupUsage();
            return 2;
        }
    }
    int exitCode = 0;
    const std::optional<std::string> clientKey =
        gui::StartingClientKey("QuillboxSetup", keySource, exitCode);
    if (!clientKey) {
        return exitCode;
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
                       SetupContext{messages, prompts, readme, installHelp}, *clientKey);
    QObject::connect(&wizard, &SetupWizard::Finished, app.get(),
                     [](int code) { QApplication::exit(code); });
    wizard.Start();
    return app->exec();
}

}  // namespace quillbox::setup
