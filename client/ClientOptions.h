// The client program's command line: the options every tray program has and the client's own
// (--once, --status, the versions and plan options). Main thread only, before any other thread.
#pragma once

#include <optional>
#include <string>

#include "common/program/ProgramStart.h"

namespace quillbox::client {

struct ClientOptions : ProgramOptions {
    bool once = false;
    bool status = false;
    std::string versionsOf;       // --versions PATH
    std::string restore;          // --restore PATH
    std::string at;               // --at TIME, with --restore
    bool dryRun = false;          // --dry-run, with --once
    bool allowDeletions = false;  // --allow-deletions, with --once
    std::string pause;            // --pause PROJECT|all
    std::string resume;           // --resume PROJECT|all
};

// As ParseProgramOptions, with the client's options too.
std::optional<int> ParseClientOptions(int argc, const char* const* argv,
                                      const ProgramOptionRules& rules, ClientOptions& options);

}  // namespace quillbox::client
