// The start of the tray programs' command lines: the options they share, the change into
// their working folder and its pid file. Main thread only, before any other thread runs.
#pragma once

#include <optional>
#include <string>

#include "common/program/CommandLine.h"
#include "platform/PidFile.h"

namespace quillbox {

struct ProgramOptions {
    bool headless = false;
    bool checkConfig = false;  // --check-config
    std::string workdir;
};

struct ProgramOptionRules {
    const char* program;  // "QuillboxServer", named in messages and --version
    const char* usage;
};

// Adds the options the tray programs share to a command line: --headless, --workdir DIR (or
// --workdir=DIR), --check-config, --help (-h) and --version. --help and --version print and end
// it with 0 as soon as they are read.
void AddProgramOptions(CommandLine& line, const ProgramOptionRules& rules, ProgramOptions& options);

// Reads argv with the rows of line. An exit code when the program ends here: 0 after --help or
// --version, 2 after naming what was wrong and printing the usage to stderr; nothing when it
// goes on.
std::optional<int> ReadProgramArguments(int argc, const char* const* argv,
                                        const ProgramOptionRules& rules, CommandLine& line);

// The shared options alone, as ReadProgramArguments reads them.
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
