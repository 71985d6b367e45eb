#include "keyloom/gui/KeyloomDialogProgram.h"

#include <iostream>

#include "common/gui/DialogStart.h"
#include "common/gui/MessagePresenter.h"
#include "keyloom/KeyloomCommandLine.h"
#include "keyloom/gui/CKeyloomDlg.h"

namespace quillbox::keyloom {

int RunKeyloomDialog(int& argc, char** argv) {
    if (argc > 1) {
        std::cerr << "Keyloom: unknown option " << argv[1] << "\n" << KeyloomUsage();
        return 2;
    }
    auto app = gui::StartDialogApplication(
        argc, argv, "Keyloom", "use --stdin for the command line (see --help)", gui::kKeyloomIcon);
    if (!app) {
        return 2;
    }
    gui::QtMessagePresenter messages;
    CKeyloomDlg dialog(messages);
    dialog.show();
    return app->exec();
}

}  // namespace quillbox::keyloom
