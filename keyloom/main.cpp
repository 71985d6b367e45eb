// Keyloom: the password generator. With --stdin it works on the command line; otherwise it
// opens its dialog.
#include <iostream>
#include <string>
#include <vector>

#include "keyloom/KeyloomCommandLine.h"
#include "platform/CoreDumps.h"
#ifdef QB_WITH_GUI
#include "keyloom/gui/KeyloomDialogProgram.h"
#endif

int main(int argc, char** argv) {
    // Keys and passwords pass through this process: no core file may keep them.
    quillbox::platform::DisableCoreDumps();
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (quillbox::keyloom::WantsCommandLine(args)) {
        return quillbox::keyloom::RunKeyloomCommandLine(args, std::cin, std::cout, std::cerr);
    }
#ifdef QB_WITH_GUI
    return quillbox::keyloom::RunKeyloomDialog(argc, argv, args);
#else
    std::cerr << "Keyloom: built without its dialog; use --stdin for the command line "
                 "(see --help).\n";
    return 2;
#endif
}
