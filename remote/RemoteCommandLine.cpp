#include "remote/RemoteCommandLine.h"

#include <istream>
#include <ostream>

#include "common/crypto/SecretWipe.h"
#include "common/program/CommandLine.h"
#include "common/program/ProgramVersion.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "remote/RemoteAdministration.h"
#include "remote/UploadCheck.h"

namespace quillbox::remote {
namespace {

bool IsAction(const std::string& arg) {
    return arg == "ping" || arg == "upload" || arg == "download" || arg == "change-password";
}

// A line of stdin without its line break; nullopt at the end of the input.
std::optional<std::string> ReadLine(std::istream& in) {
    std::string line;
    if (!std::getline(in, line)) {
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

// Paths given on the command line are the caller's, not the working folder's.
std::string FromCallersFolder(const std::string& path, const std::string& callersFolder) {
    if (path.empty() || platform::IsSeparator(path.front())) {
        return path;
    }
    return platform::JoinPath(callersFolder, path);
}

}  // namespace

bool WantsCommandLine(std::span<const std::string> args) {
    for (const std::string& arg : args) {
        if (IsAction(arg) || arg == "--help" || arg == "-h" || arg == "--version") {
            return true;
        }
    }
    return false;
}

std::optional<RemoteCommand> ParseRemoteCommandLine(std::span<const std::string> args,
                                                    std::string& error) {
    RemoteCommand c;
    bool haveAction = false, haveAddress = false, havePort = false;
    using Outcome = CommandLine::Outcome;
    const auto set = [](bool& flag) {
        return [&flag] {
            flag = true;
            return Outcome::Next();
        };
    };
    const auto take = [](std::string& target, bool* given = nullptr) {
        return [&target, given](const std::string& value, bool) {
            target = value;
            if (given != nullptr) {
                *given = true;
            }
            return Outcome::Next();
        };
    };
    std::string workdir;
    bool haveWorkdir = false;
    CommandLine line;
    line.Flag("--help", set(c.help));
    line.Flag("-h", set(c.help));
    line.Flag("--version", set(c.version));
    line.Flag("--older-server", set(c.olderServer), CommandLine::FlagValue::Unknown);
    line.Value("--address", take(c.address, &haveAddress));
    line.Value("--port", take(c.port, &havePort));
    line.Value("--workdir", take(workdir, &haveWorkdir));
    line.Value("--server-identity", take(c.serverIdentity));
    line.Words([&](std::span<const std::string> words, std::size_t& i) {
        const std::string& arg = words[i];
        if (!IsAction(arg)) {
            return Outcome::Error(UnknownArgumentText(arg));
        }
        if (haveAction) {
            return Outcome::Error("give one action only, not " + arg + " as well");
        }
        haveAction = true;
        const bool hasValue = i + 1 < words.size();
        if (arg == "ping") {
            c.action = RemoteCommand::Action::Ping;
        } else if (arg == "change-password") {
            c.action = RemoteCommand::Action::ChangePassword;
        } else if (arg == "upload") {
            c.action = RemoteCommand::Action::Upload;
            if (!hasValue || words[i + 1].rfind("--", 0) == 0) {
                return Outcome::Error("upload needs the file to upload");
            }
            c.file = words[++i];
        } else {
            c.action = RemoteCommand::Action::Download;
            if (hasValue && words[i + 1].rfind("--", 0) != 0) {
                c.file = words[++i];
            }
        }
        return Outcome::Next();
    });
    if (const Outcome outcome = line.Parse(args); outcome.IsError()) {
        error = outcome.error;
        return std::nullopt;
    }
    if (haveWorkdir) {
        c.workdir = workdir;
    }
    if (c.help || c.version) {
        return c;
    }
    if (!haveAction) {
        error = "no action given";
        return std::nullopt;
    }
    if (!haveAddress || !havePort) {
        error = "give --address and --port";
        return std::nullopt;
    }
    if (c.port.empty() || c.port.size() > 5 ||
        c.port.find_first_not_of("0123456789") != c.port.npos || std::stoi(c.port) < 1 ||
        std::stoi(c.port) > 65535) {
        error = "--port takes a port number from 1 to 65535, not \"" + c.port + "\"";
        return std::nullopt;
    }
    return c;
}

int RunRemoteCommandLine(std::span<const std::string> args, std::istream& in, std::ostream& out,
                         std::ostream& err) {
    std::string error;
    std::optional<RemoteCommand> c = ParseRemoteCommandLine(args, error);
    if (!c) {
        err << "QuillboxServerRemote: " << error << "\n" << RemoteUsage();
        return 2;
    }
    if (c->help) {
        out << RemoteUsage();
        return 0;
    }
    if (c->version) {
        out << VersionLine("QuillboxServerRemote");
        return 0;
    }

    const std::string callersFolder = platform::CurrentDirectory();
    c->file = FromCallersFolder(c->file, callersFolder);
    const std::string workdir =
        c->workdir ? FromCallersFolder(platform::HomeExpanded(*c->workdir), callersFolder)
                   : platform::ExecutableFolder();
    if (!platform::ChangeDirectory(workdir)) {
        err << "QuillboxServerRemote: cannot change into the working folder " << workdir << "\n";
        return 1;
    }

    if (c->action == RemoteCommand::Action::Upload) {
        // Before anything is sent: a file the server would ignore is refused here.
        const UploadCheck check = CheckUpload(c->file);
        for (const std::string& line : check.lines) {
            (check.sendable ? out : err) << line << "\n";
        }
        if (!check.sendable) {
            err << "QuillboxServerRemote: " << c->file << " not sent\n";
            return 1;
        }
    }

    RemoteFields fields;
    fields.address = c->address;
    fields.port = c->port;
    std::string newPassword;
    const ScopedWipe wipe(fields.globalKey, fields.password, newPassword);
    if (c->action != RemoteCommand::Action::Ping) {
        std::optional<std::string> key = ReadLine(in);
        std::optional<std::string> password = key ? ReadLine(in) : std::nullopt;
        std::string none;
        const ScopedWipe wipeLines(key ? *key : none, password ? *password : none);
        if (!password) {
            err << "QuillboxServerRemote: give the global key and the remote password on stdin, "
                   "one line each\n";
            return 1;
        }
        fields.globalKey = *key;
        fields.password = *password;
    }
    if (c->action == RemoteCommand::Action::ChangePassword) {
        std::optional<std::string> line = ReadLine(in);
        newPassword = line.value_or(std::string());
        if (line) {
            WipeSecret(*line);
        }
        // The new password is typed once here; the dialog's other check needs a repeat.
        const std::string problem =
            RemoteAdministration::CheckPasswordEntries(fields.password, newPassword, newPassword);
        if (!problem.empty()) {
            err << "QuillboxServerRemote: " << problem << "\n";
            return 1;
        }
    }

    protocol::ClientSessionSettings settings;
    settings.transport = c->olderServer ? protocol::ClientSessionSettings::Transport::OldWire
                                        : protocol::ClientSessionSettings::Transport::Own;
    RemoteAdministration tool(".", settings);
    tool.SetServerIdentity(c->serverIdentity);
    bool ok = false;
    switch (c->action) {
        case RemoteCommand::Action::Ping:
            ok = tool.Ping(fields);
            break;
        case RemoteCommand::Action::Upload:
            ok = tool.UploadXml(fields, c->file, std::string(platform::LastPart(c->file)));
            break;
        case RemoteCommand::Action::Download:
            ok = tool.DownloadLogs(fields, c->file);
            break;
        case RemoteCommand::Action::ChangePassword:
            ok = tool.Change(fields, fields.password, newPassword);
            break;
    }
    const std::string& status = tool.StatusLine();
    if (ok) {
        out << status << "\n";
    } else if (status.empty() || status == RemoteAdministration::kWelcome ||
               status == RemoteAdministration::kDownloadInProgress) {
        err << "QuillboxServerRemote: the action failed without a text from the server\n";
    } else {
        err << "QuillboxServerRemote: " << status << "\n";
    }
    return ok ? 0 : 1;
}

std::string RemoteUsage() {
    return "Usage: QuillboxServerRemote [--workdir DIR] ACTION --address A --port P\n"
           "                            [--server-identity FINGERPRINT | --older-server]\n"
           "       QuillboxServerRemote [--workdir DIR]     (the dialog)\n"
           "\n"
           "ACTION is one of:\n"
           "  ping              checks that the server answers (reads nothing from stdin)\n"
           "  upload FILE       uploads an XML file for the server to apply: a server\n"
           "                    configuration or a rights file (see README); says first what\n"
           "                    the server will do with it, and refuses a file it would ignore\n"
           "  download [OUT]    downloads the server's configuration, scan results and logs as\n"
           "                    one archive into OUT (default: serverlogs.zip in the working\n"
           "                    folder)\n"
           "  change-password   changes the server's remote-administration password\n"
           "\n"
           "A is a host name, an IPv4 or an IPv6 address (\"::1\" or \"[::1]\").\n"
           "The tool speaks Quillbox's own protected protocol and checks the server's identity:\n"
           "the fingerprint given, else the one pinned for A and P in KnownServers.txt of the\n"
           "working folder, else it pins the identity met first (with a warning).\n"
           "--older-server speaks the old, unprotected wire to a server that knows no other.\n"
           "Secrets are read from stdin, one per line, never from the command line: the global\n"
           "key, then the remote password, then for change-password the new password.\n"
           "Prints the status text (on stderr when the action failed: \"cannot connect to\n"
           "HOST:PORT (reason)\" or \"no answer to the log-in: ...\"); exit code 0 on\n"
           "success, 1 otherwise, 2 for a usage error.\n"
           "The working folder is the program's folder unless --workdir is given.\n";
}

}  // namespace quillbox::remote
