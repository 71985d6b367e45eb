// The start of the tray programs' command lines: the options they share and the change into
// their working folder. Main thread only, before any other thread runs.
#pragma once

#include <optional>
#include <string>

namespace quillbox {

struct ProgramOptions {
    bool headless = false;
    bool once = false;    // only where the program accepts --once
    bool status = false;  // only where the program accepts --status
    std::string workdir;
};

// Reads --headless, --workdir DIR, --help and (when acceptOnce) --once and --status. An exit
// code when the program ends here: 0 after printing the usage for --help, 2 after printing it
// to stderr for anything else; nothing when it goes on.
std::optional<int> ParseProgramOptions(int argc, const char* const* argv, bool acceptOnce,
                                       const char* usage, ProgramOptions& options);

// Changes into workdir, or the executable's folder when it is empty; says why on stderr and
// returns false when that fails.
bool EnterWorkingFolder(const char* program, std::string workdir);

}  // namespace quillbox
