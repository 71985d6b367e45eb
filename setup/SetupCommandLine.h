// QuillboxSetup without dialogs: --server or --client with one option per field of the sheet,
// secrets from stdin, progress texts on stdout. Called from main on the main thread.
#pragma once

#include <iosfwd>
#include <span>
#include <string>

namespace quillbox::setup {

struct SetupEnvironment {
    std::string distributionFolder;  // holds bin and config (the executable's folder)
    std::string currentDirectory;    // relative paths on the command line are taken from here
};

// True when the arguments ask for the command-line mode (--server, --client or --help) rather
// than for the dialogs.
bool WantsCommandLine(std::span<const std::string> args);

// args without the program name. Exit code: 0 only after "Installation succesfully
// completed!", 1 when the installation did not complete or a field was missing, 2 for a
// usage error. Questions of the installation are printed to err and answered Cancel.
int RunSetupCommandLine(std::span<const std::string> args, const SetupEnvironment& environment,
                        std::istream& in, std::ostream& out, std::ostream& err);

std::string SetupUsage();

}  // namespace quillbox::setup
