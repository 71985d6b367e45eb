// QuillboxSetup: the installer. With --server or --client it installs from the command line;
// otherwise it would open its dialogs, which are not there yet.
#include <iostream>
#include <string>
#include <vector>

#include "platform/CoreDumps.h"
#include "platform/Process.h"
#include "setup/SetupCommandLine.h"

int main(int argc, char** argv) {
    // Keys and passwords pass through this process: no core file may keep them.
    quillbox::platform::DisableCoreDumps();
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!quillbox::setup::WantsCommandLine(args)) {
        std::cerr << "QuillboxSetup: only the command-line mode is available yet; "
                     "use --server or --client (see --help).\n";
        return 2;
    }
    const quillbox::setup::SetupEnvironment environment{quillbox::platform::ExecutableFolder(),
                                                        quillbox::platform::CurrentDirectory()};
    return quillbox::setup::RunSetupCommandLine(args, environment, std::cin, std::cout, std::cerr);
}
