// QuillboxServerRemote: the remote administration tool. With an action it works on the command
// line; otherwise it would open its dialog, which is not there yet.
#include <iostream>
#include <string>
#include <vector>

#include "platform/CoreDumps.h"
#include "remote/RemoteCommandLine.h"

int main(int argc, char** argv) {
    // Keys and passwords pass through this process: no core file may keep them.
    quillbox::platform::DisableCoreDumps();
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!quillbox::remote::WantsCommandLine(args)) {
        std::cerr << "QuillboxServerRemote: only the command-line actions are available yet "
                     "(ping, upload, download, change-password; see --help).\n";
        return 2;
    }
    return quillbox::remote::RunRemoteCommandLine(args, std::cin, std::cout, std::cerr);
}
