#include "setup/gui/SetupDialogProgram.h"

#include <QDir>
#include <iostream>

#include "common/gui/DialogPrompts.h"
#include "common/gui/DialogStart.h"
#include "common/gui/MessagePresenter.h"
#include "setup/gui/SetupWizard.h"

namespace quillbox::setup {

int RunSetupDialog(int& argc, char** argv, std::span<const std::string> args,
                   const SetupEnvironment& environment) {
    QString distribution = QString::fromStdString(environment.distributionFolder);
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--workdir" && i + 1 < args.size()) {
            distribution = QDir(QString::fromStdString(environment.currentDirectory))
                               .absoluteFilePath(QString::fromStdString(args[++i]));
        } else {
            std::cerr << "QuillboxSetup: unknown or incomplete option " << args[i] << "\n"
                      << SetupUsage();
            return 2;
        }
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
                       SetupContext{messages, prompts, readme, installHelp});
    QObject::connect(&wizard, &SetupWizard::Finished, app.get(),
                     [](int code) { QApplication::exit(code); });
    wizard.Start();
    return app->exec();
}

}  // namespace quillbox::setup
