// QuillboxServerRemote: the remote administration tool. With an action it works on the command
// line; otherwise it opens its dialog.
#include <iostream>
#include <string>
#include <vector>

#include "platform/CoreDumps.h"
#include "remote/RemoteCommandLine.h"
#ifdef QB_WITH_GUI
#include "remote/gui/RemoteDialogProgram.h"
#endif

int main(int argc, char** argv) {
    // Keys and passwords pass through this process: no core file may keep them.
    quillbox::platform::DisableCoreDumps();
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (quillbox::remote::WantsCommandLine(args)) {
        return quillbox::remote::RunRemoteCommandLine(args, std::cin, std::cout, std::cerr);
    }
#ifdef QB_WITH_GUI
    return quillbox::remote::RunRemoteDialog(argc, argv, args);
#else
    std::cerr << "QuillboxServerRemote: built without its dialog; give an action for the command "
                 "line (ping, upload, download, change-password; see --help).\n";
    return 2;
#endif
}
