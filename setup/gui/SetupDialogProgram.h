// QuillboxSetup without --server or --client: the dialogs, installing from the distribution
// folder (setup's own folder, or --workdir DIST). Main thread.
#pragma once

#include <span>
#include <string>

#include "setup/SetupCommandLine.h"

namespace quillbox::setup {

// args without the program name. Exit code: 0 once an installation completed, 1 when setup
// ended otherwise, 2 for a usage error or when there is no display.
int RunSetupDialog(int& argc, char** argv, std::span<const std::string> args,
                   const SetupEnvironment& environment);

}  // namespace quillbox::setup
