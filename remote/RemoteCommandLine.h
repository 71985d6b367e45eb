// The tool's command-line mode: one action without the dialog, secrets from stdin, the status
// text on stdout. Run on the program's main thread; it changes the working directory.
#pragma once

#include <iosfwd>
#include <optional>
#include <span>
#include <string>

namespace quillbox::remote {

struct RemoteCommand {
    enum class Action { Ping, Upload, Download, ChangePassword };
    Action action = Action::Ping;
    std::string file;  // upload: the file; download: the output (empty: "serverlogs.zip")
    std::string address;
    std::string port;
    std::optional<std::string> workdir;
    std::string serverIdentity;
    bool olderServer = false;  // the server speaks only the old wire
    bool help = false;
    bool version = false;
};

// Whether the arguments ask for the command-line mode (an action, --help or --version).
bool WantsCommandLine(std::span<const std::string> args);

// The parsed command, or nullopt with the reason in error.
std::optional<RemoteCommand> ParseRemoteCommandLine(std::span<const std::string> args,
                                                    std::string& error);

// Runs the command line: 0 when the action succeeded, 1 when it failed, 2 for a usage error.
int RunRemoteCommandLine(std::span<const std::string> args, std::istream& in, std::ostream& out,
                         std::ostream& err);

std::string RemoteUsage();

}  // namespace quillbox::remote
