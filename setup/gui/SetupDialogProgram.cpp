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
    using Outcome = CommandLine::Outcome;
    const auto incomplete = [](const std::string& arg) {
        return Outcome::Error("unknown or incomplete option " + arg);
    };
    CommandLine line;
    line.Value(
        "--workdir",
        [&](const std::string& folder, bool inlineGiven) {
            if (inlineGiven && folder.empty()) {
                return incomplete("--workdir=");
            }
            distribution = QDir(QString::fromStdString(environment.currentDirectory))
                               .absoluteFilePath(QString::fromStdString(folder));
            return Outcome::Next();
        },
        incomplete("--workdir").error);
    AddClientKeyOptions(line, keySource, incomplete);
    RefuseOtherArguments(line, incomplete);
    if (const Outcome outcome = line.Parse(args); outcome.IsError()) {
        std::cerr << "QuillboxSetup: " << outcome.error << "\n"
                  << (outcome.withUsage ? SetupUsage() : "");
        return 2;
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
