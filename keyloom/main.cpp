// Keyloom: the password generator. With --stdin it works on the command line; otherwise it
// would open its dialog, which is not there yet.
#include <iostream>
#include <string>
#include <vector>

#include "keyloom/KeyloomCommandLine.h"
#include "platform/CoreDumps.h"

int main(int argc, char** argv) {
    // Keys and passwords pass through this process: no core file may keep them.
    quillbox::platform::DisableCoreDumps();
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!quillbox::keyloom::WantsCommandLine(args)) {
        std::cerr << "Keyloom: only the command-line mode is available yet; "
                     "use --stdin (see --help).\n";
        return 2;
    }
    return quillbox::keyloom::RunKeyloomCommandLine(args, std::cin, std::cout, std::cerr);
}
