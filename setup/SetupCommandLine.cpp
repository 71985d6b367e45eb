#include "setup/SetupCommandLine.h"

#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <string_view>

#include "common/crypto/SecretWipe.h"
#include "common/program/ClientKeyInput.h"
#include "common/program/CommandLine.h"
#include "common/program/ProgramVersion.h"
#include "platform/Path.h"
#include "setup/ClientInstallation.h"
#include "setup/ClientSheet.h"
#include "setup/ServerInstallation.h"
#include "setup/ServerSheet.h"
#include "setup/SetupTexts.h"
#include "setup/SheetChecks.h"

namespace quillbox::setup {
namespace {

enum class Mode { None, Server, Client };

constexpr unsigned kServer = 1;
constexpr unsigned kClient = 2;

struct OptionRule {
    std::string_view name;
    unsigned modes;
    bool takesValue;
};

constexpr OptionRule kOptions[] = {
    {"--install-folder", kServer | kClient, true},
    {"--generate-key", kServer, false},
    {"--port", kServer | kClient, true},
    {"--project", kServer | kClient, true},
    {"--root", kServer | kClient, true},
    {"--user", kServer | kClient, true},
    {"--group", kServer, true},
    {"--real-name", kServer, true},
    {"--email", kServer, true},
    {"--accept-older-clients", kServer, false},
    {"--client-name", kClient, true},
    {"--server-address", kClient, true},
    {"--server-identity", kClient, true},
    {kClientKeyStdinOption, kClient, false},
    {kClientKeyFileOption, kClient, true},
    {"--workdir", kServer | kClient, true},
};

struct Parsed {
    Mode mode = Mode::None;
    bool help = false;
    bool version = false;
    std::map<std::string, std::string, std::less<>> values;  // option name -> value ("" flags)
    std::string error;

    bool Has(std::string_view name) const { return values.find(name) != values.end(); }
    std::string Value(std::string_view name) const {
        auto it = values.find(name);
        return it == values.end() ? std::string() : it->second;
    }
};

const OptionRule* FindOption(std::string_view name) {
    for (const OptionRule& o : kOptions) {
        if (o.name == name) {
            return &o;
        }
    }
    return nullptr;
}

Parsed Parse(std::span<const std::string> args) {
    Parsed p;
    using Outcome = CommandLine::Outcome;
    // "--help=x" and the like are unknown options here, not flags with a value.
    constexpr auto kWhole = CommandLine::FlagValue::Unknown;
    CommandLine line;
    for (auto [name, flag] : {std::pair{"--help", &p.help}, std::pair{"-h", &p.help},
                              std::pair{"--version", &p.version}}) {
        line.Flag(
            name,
            [flag = flag] {
                *flag = true;
                return Outcome::Next();
            },
            kWhole);
    }
    for (auto [name, mode] :
         {std::pair{"--server", Mode::Server}, std::pair{"--client", Mode::Client}}) {
        line.Flag(
            name,
            [&p, mode = mode] {
                if (p.mode != Mode::None && p.mode != mode) {
                    return Outcome::Error("give either --server or --client, not both");
                }
                p.mode = mode;
                return Outcome::Next();
            },
            kWhole);
    }
    for (const OptionRule& rule : kOptions) {
        const std::string name(rule.name);
        if (rule.takesValue) {
            line.Value(name, [&p, name](const std::string& value, bool) {
                p.values[name] = value;
                return Outcome::Next();
            });
        } else {
            line.Flag(name, [&p, name] {
                p.values[name] = "";
                return Outcome::Next();
            });
        }
    }
    line.Unknown([](const std::string& arg) {
        // Never repeats the argument: it may be the key.
        return Outcome::Error(IsArgvClientKey(arg) ? RefusedClientKeyText()
                                                   : UnknownArgumentText(arg));
    });
    if (const Outcome outcome = line.Parse(args); outcome.IsError()) {
        p.error = outcome.error;
        return p;
    }
    if (p.help || p.version) {
        return p;
    }
    const unsigned mode = p.mode == Mode::Server ? kServer : p.mode == Mode::Client ? kClient : 0;
    for (const auto& [name, value] : p.values) {
        if (mode != 0 && (FindOption(name)->modes & mode) == 0) {
            p.error = name + (mode == kServer ? " is not an option of --server"
                                              : " is not an option of --client");
            return p;
        }
    }
    const std::string port = p.Value("--port");
    if (!port.empty() && !IsPortText(port)) {
        p.error = "--port takes a port number from 1 to 65535, not \"" + port + "\"";
    } else if (p.Has(kClientKeyFileOption) && p.Value(kClientKeyFileOption).empty()) {
        p.error = std::string(kClientKeyFileOption) + " needs a file name";
    } else if (p.Has(kClientKeyFileOption) && p.Has(kClientKeyStdinOption)) {
        p.error = "give either --client-key-stdin or --client-key-file";
    }
    return p;
}

// One line of stdin without its line break; empty at the end of the input.
std::string ReadSecretLine(std::istream& in) {
    std::string line;
    if (!std::getline(in, line)) {
        return std::string();
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

// Absolute, so that the folders setup creates are the ones written into the configuration,
// which the installed program reads from its own folder.
std::string Absolute(const std::string& path, const std::string& base) {
    if (path.empty() || platform::IsSeparator(path.front()) || base.empty()) {
        return path;
    }
    std::string_view rel = path;
    while (rel.size() >= 2 && rel[0] == '.' && platform::IsSeparator(rel[1])) {
        rel.remove_prefix(2);
    }
    if (rel == ".") {
        return base;
    }
    return rel.empty() ? base : base + "/" + std::string(rel);
}

InstallCallbacks CommandLineCallbacks(std::ostream& out, std::ostream& err) {
    InstallCallbacks callbacks;
    callbacks.progress = [&out](std::string_view text) { out << text << std::flush; };
    callbacks.askRetry = [&out, &err](std::string_view question) {
        out << std::flush;
        err << question << "\n" << std::flush;
        return RetryAnswer::Cancel;
    };
    return callbacks;
}

// The fields both sheets have. The root path follows the install folder as when that field is
// left, unless --root is given.
// Left out, the install folder and the port take what the sheet suggests: the product folder
// in the current folder (as "Search..." on it gives) and the port of the help text.
constexpr const char* kDefaultPort = "50000";

template <typename Sheet>
void FillSharedFields(Sheet& sheet, const Parsed& p, const std::string& cwd,
                      std::string_view productFolder) {
    sheet.installFolder = p.Has("--install-folder") ? Absolute(p.Value("--install-folder"), cwd)
                                                    : Absolute(std::string(productFolder), cwd);
    sheet.OnInstallFolderLeft();
    if (p.Has("--root")) {
        sheet.rootPath = Absolute(p.Value("--root"), cwd);
    }
    sheet.port = p.Has("--port") ? p.Value("--port") : kDefaultPort;
    sheet.projectName = p.Value("--project");
    sheet.userName = p.Value("--user");
}

struct NamedField {
    const std::string* value;
    const char* name;
};

// "Fill in all fields!" is what the sheet says; the command line also says which ones.
void ExplainRefusal(const std::string& message, std::initializer_list<NamedField> fields,
                    std::ostream& err) {
    err << message << "\n";
    if (message != texts::kFillInAllFields) {
        return;
    }
    std::string missing;
    for (const NamedField& f : fields) {
        if (f.value->empty()) {
            missing += (missing.empty() ? "" : ", ") + std::string(f.name);
        }
    }
    err << "QuillboxSetup: missing: " << missing << "\n";
}

int RunServer(const Parsed& p, const std::string& distribution, const std::string& cwd,
              std::istream& in, std::ostream& out, std::ostream& err) {
    ServerSheet sheet;
    sheet.Initialise();
    FillSharedFields(sheet, p, cwd, "Quillbox_Server");
    sheet.groupName = p.Value("--group");
    sheet.realName = p.Value("--real-name");
    sheet.emailAddress = p.Value("--email");
    sheet.acceptOlderClients = p.Has("--accept-older-clients");
    const bool generate = p.Has("--generate-key");
    const ScopedWipe wipe(sheet.globalKey, sheet.password);
    if (generate) {
        sheet.OnGenerate();
    } else {
        sheet.globalKey = ReadSecretLine(in);
    }
    sheet.password = ReadSecretLine(in);

    SheetResult<ServerInstallValues> result = sheet.OnInstall();
    if (!result.values) {
        ExplainRefusal(result.message,
                       {{&sheet.installFolder, "--install-folder DIR"},
                        {&sheet.globalKey, "the global key (stdin, line 1)"},
                        {&sheet.port, "--port N"},
                        {&sheet.projectName, "--project NAME"},
                        {&sheet.rootPath, "--root DIR"},
                        {&sheet.userName, "--user NAME"},
                        {&sheet.password, generate ? "the password (stdin, line 1)"
                                                   : "the password (stdin, line 2)"},
                        {&sheet.groupName, "--group NAME"}},
                       err);
        return 1;
    }
    const ScopedWipe wipeValues(result.values->globalKey);
    if (generate) {
        out << sheet.globalKey << "\n" << std::flush;
    }
    const bool completed =
        RunServerInstallation(*result.values, distribution, CommandLineCallbacks(out, err));
    return completed ? 0 : 1;
}

int RunClient(const Parsed& p, const std::string& distribution, const std::string& cwd,
              std::istream& in, std::ostream& out, std::ostream& err) {
    std::string globalKey = ReadSecretLine(in);
    std::string password = ReadSecretLine(in);
    std::string clientKey(kDefaultClientPasswordKey);
    const ScopedWipe wipe(globalKey, password, clientKey);
    const ClientKeySource keySource{p.Has(kClientKeyStdinOption), p.Value(kClientKeyFileOption)};
    if (keySource.Given()) {
        std::string error;
        std::optional<std::string> key = ReadClientKey(keySource, in, error);
        if (!key) {
            err << "QuillboxSetup: " << error << "\n";
            return 1;
        }
        clientKey = std::move(*key);
    }
    ClientSheet sheet(clientKey);
    const ScopedWipe wipeSheet(sheet.globalKey, sheet.password);
    sheet.Initialise();
    FillSharedFields(sheet, p, cwd, "Quillbox_Client");
    sheet.clientName = p.Value("--client-name");
    sheet.serverAddress = p.Value("--server-address");
    sheet.serverIdentity = p.Value("--server-identity");
    sheet.globalKey = globalKey;
    sheet.password = password;

    SheetResult<ClientInstallValues> result = sheet.OnInstall();
    if (!result.values) {
        ExplainRefusal(result.message,
                       {{&sheet.installFolder, "--install-folder DIR"},
                        {&sheet.clientName, "--client-name NAME"},
                        {&sheet.globalKey, "the global key (stdin, line 1)"},
                        {&sheet.serverAddress, "--server-address HOST"},
                        {&sheet.port, "--port N"},
                        {&sheet.projectName, "--project NAME"},
                        {&sheet.rootPath, "--root DIR"},
                        {&sheet.userName, "--user NAME"},
                        {&sheet.password, "the password (stdin, line 2)"}},
                       err);
        return 1;
    }
    const ScopedWipe wipeValues(result.values->globalKey, result.values->clientPasswordKey);
    const bool completed =
        RunClientInstallation(*result.values, distribution, CommandLineCallbacks(out, err));
    return completed ? 0 : 1;
}

}  // namespace

bool WantsCommandLine(std::span<const std::string> args) {
    for (const std::string& arg : args) {
        if (arg == "--server" || arg == "--client" || arg == "--help" || arg == "-h" ||
            arg == "--version") {
            return true;
        }
    }
    return false;
}

int RunSetupCommandLine(std::span<const std::string> args, const SetupEnvironment& environment,
                        std::istream& in, std::ostream& out, std::ostream& err) {
    const Parsed p = Parse(args);
    if (!p.error.empty()) {
        err << "QuillboxSetup: " << p.error << "\n" << SetupUsage();
        return 2;
    }
    if (p.help) {
        out << SetupUsage();
        return 0;
    }
    if (p.version) {
        out << VersionLine("QuillboxSetup");
        return 0;
    }
    if (p.mode == Mode::None) {
        err << "QuillboxSetup: give --server or --client\n" << SetupUsage();
        return 2;
    }
    const std::string distribution =
        p.Has("--workdir") ? Absolute(p.Value("--workdir"), environment.currentDirectory)
                           : environment.distributionFolder;
    return p.mode == Mode::Server
               ? RunServer(p, distribution, environment.currentDirectory, in, out, err)
               : RunClient(p, distribution, environment.currentDirectory, in, out, err);
}

std::string SetupUsage() {
    return "Usage:\n"
           "  QuillboxSetup --server --project NAME --user NAME --group NAME\n"
           "                [--install-folder DIR] [--root DIR] [--port N] [--real-name TEXT]\n"
           "                [--email TEXT] [--generate-key] [--accept-older-clients]\n"
           "                [--workdir DIST]\n"
           "  QuillboxSetup --client --client-name NAME --server-address HOST --project NAME\n"
           "                --user NAME [--install-folder DIR] [--root DIR] [--port N]\n"
           "                [--server-identity FINGERPRINT]\n"
           "                [--client-key-stdin | --client-key-file FILE] [--workdir DIST]\n"
           "\n"
           "Installs the server or a client without the dialogs, into the folder DIR itself\n"
           "(default: Quillbox_Server or Quillbox_Client in the current folder, as the sheet's\n"
           "\"Search...\" makes it). The root path follows the install folder (DIR\\Rootfolder)\n"
           "unless --root is given; the port is 50000 unless --port is given; an empty real\n"
           "name or e-mail address is written as \"empty\". Secrets are read from stdin, one\n"
           "per line: the global key (left out with --generate-key, which prints the\n"
           "generated key as the first line of stdout), then the user's password.\n"
           "--workdir is the distribution folder holding bin/ and config/ (default: the\n"
           "folder of this program). The client password is encrypted with the built-in key\n"
           "unless --client-key-stdin (the key as the line after the password) or\n"
           "--client-key-file FILE (its first line; the file must be of mode 0600) gives\n"
           "another; that key is written to the client's configuration.\n"
           "The server's installation makes its identity and prints its fingerprint; give it\n"
           "to each client with --server-identity (left out, a client trusts the server it\n"
           "meets first and pins that one). A new server serves only Quillbox's own protocol;\n"
           "--accept-older-clients lets clients that speak only the old wire in as well.\n"
           "Progress texts go to stdout. Exit code 0 only when the installation completed,\n"
           "1 when a field is missing (\"Fill in all fields!\", and the missing ones are named)\n"
           "or the installation failed or found an existing folder, 2 for a usage error.\n"
           "Without --server or --client the dialogs open; they take --workdir DIST and\n"
           "--client-key-stdin or --client-key-file FILE as above.\n";
}

}  // namespace quillbox::setup
