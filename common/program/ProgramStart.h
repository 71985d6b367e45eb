// The start of the tray programs' command lines: the options they share, the change into
// their working folder and its pid file. Main thread only, before any other thread runs.
#pragma once

#include <optional>
#include <string>

#include "platform/PidFile.h"

namespace quillbox {

struct ProgramOptions {
    bool headless = false;
    bool once = false;         // only where the program accepts --once
    bool status = false;       // only where the program accepts --status
    bool checkConfig = false;  // --check-config
    std::string workdir;
    // The client's versions and plan options (accepted with --once and --status).
    std::string versionsOf;       // --versions PATH
    std::string restore;          // --restore PATH
    std::string at;               // --at TIME, with --restore
    bool dryRun = false;          // --dry-run, with --once
    bool allowDeletions = false;  // --allow-deletions, with --once
};

struct ProgramOptionRules {
    const char* program;  // "QuillboxServer", named in messages and --version
    const char* usage;
    bool acceptOnce = false;  // the client's options: --once, --status and the ones after them
};

// Reads --headless, --workdir DIR (or --workdir=DIR), --check-config, --help, --version and
// (when the rules accept them) --once and --status. An exit code when the program ends here: 0
// after printing the usage for --help or the version for --version, 2 after naming what was wrong
// and printing the usage to stderr; nothing when it goes on.
std::optional<int> ParseProgramOptions(int argc, const char* const* argv,
                                       const ProgramOptionRules& rules, ProgramOptions& options);

// Changes into workdir, or the executable's folder when it is empty; says why on stderr and
// returns false when that fails.
bool EnterWorkingFolder(const char* program, std::string workdir);

// Takes the program's pid file in its working folder; false, with "<program>: another <what>
// (pid N) runs in this working folder" on stderr, when a running process holds it.
bool HoldPidFile(platform::PidFile& pidFile, const std::string& path, const char* program,
                 const char* what);

}  // namespace quillbox
