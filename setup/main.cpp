// QuillboxSetup: the installer. With --server or --client it installs from the command line;
// otherwise it opens its dialogs.
#include <iostream>
#include <string>
#include <vector>

#include "platform/CoreDumps.h"
#include "platform/Process.h"
#include "setup/SetupCommandLine.h"
#ifdef QB_WITH_GUI
#include "setup/gui/SetupDialogProgram.h"
#endif

int main(int argc, char** argv) {
    // Keys and passwords pass through this process: no core file may keep them.
    quillbox::platform::DisableCoreDumps();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const quillbox::setup::SetupEnvironment environment{quillbox::platform::ExecutableFolder(),
                                                        quillbox::platform::CurrentDirectory()};
    if (quillbox::setup::WantsCommandLine(args)) {
        return quillbox::setup::RunSetupCommandLine(args, environment, std::cin, std::cout,
                                                    std::cerr);
    }
#ifdef QB_WITH_GUI
    return quillbox::setup::RunSetupDialog(argc, argv, args, environment);
#else
    std::cerr << "QuillboxSetup: built without its dialogs; use --server or --client for the "
                 "command line (see --help).\n";
    return 2;
#endif
}
