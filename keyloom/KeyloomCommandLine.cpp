#include "keyloom/KeyloomCommandLine.h"

#include <istream>
#include <optional>
#include <ostream>

#include "common/crypto/SecretWipe.h"
#include "common/program/ClientKeyInput.h"
#include "common/program/CommandLine.h"
#include "common/program/ProgramVersion.h"
#include "keyloom/PasswordForms.h"

namespace quillbox::keyloom {

bool WantsCommandLine(std::span<const std::string> args) {
    for (const std::string& arg : args) {
        if (arg == "--stdin" || arg == "--help" || arg == "-h" || arg == "--version") {
            return true;
        }
    }
    return false;
}

int RunKeyloomCommandLine(std::span<const std::string> args, std::istream& in, std::ostream& out,
                          std::ostream& err) {
    bool fromStdin = false;
    bool help = false;
    bool version = false;
    ClientKeySource keySource;
    using Outcome = CommandLine::Outcome;
    // "--stdin=x" and the like are unknown options here, not flags with a value.
    constexpr auto kWhole = CommandLine::FlagValue::Unknown;
    CommandLine line;
    for (auto [name, flag] : {std::pair{"--stdin", &fromStdin}, std::pair{"--help", &help},
                              std::pair{"-h", &help}, std::pair{"--version", &version},
                              std::pair{kClientKeyStdinOption.data(), &keySource.fromStdin}}) {
        line.Flag(
            name,
            [flag = flag] {
                *flag = true;
                return Outcome::Next();
            },
            kWhole);
    }
    const std::string needsFile = std::string(kClientKeyFileOption) + " needs a file";
    line.Value(
        kClientKeyFileOption,
        [&](const std::string& file, bool inlineGiven) {
            if (file.empty()) {
                return Outcome::Error(
                    inlineGiven ? UnknownArgumentText(std::string(kClientKeyFileOption) + "=")
                                : needsFile);
            }
            keySource.file = file;
            return Outcome::Next();
        },
        needsFile);
    line.Unknown([](const std::string& arg) {
        // Never echoed: the rest of the argument may be the key itself.
        return IsArgvClientKey(arg) ? Outcome::Error(RefusedClientKeyText(), false)
                                    : Outcome::Error(UnknownArgumentText(arg));
    });
    if (const Outcome outcome = line.Parse(args); outcome.IsError()) {
        err << "Keyloom: " << outcome.error << "\n" << (outcome.withUsage ? KeyloomUsage() : "");
        return 2;
    }
    if (help) {
        out << KeyloomUsage();
        return 0;
    }
    if (version) {
        out << VersionLine("Keyloom");
        return 0;
    }
    if (!fromStdin) {
        err << "Keyloom: give --stdin\n" << KeyloomUsage();
        return 2;
    }
    if (keySource.fromStdin && !keySource.file.empty()) {
        err << "Keyloom: give either --client-key-stdin or --client-key-file\n";
        return 2;
    }

    std::string password;
    std::string clientKey;
    const ScopedWipe wipe(password, clientKey);
    if (!std::getline(in, password)) {
        err << "Keyloom: no password line on stdin\n";
        return 1;
    }
    if (!password.empty() && password.back() == '\r') {
        password.pop_back();
    }
    if (password.empty()) {
        err << "Keyloom: " << EmptyPasswordText() << "\n";
        return 1;
    }
    if (keySource.Given()) {
        std::string error;
        std::optional<std::string> key = ReadClientKey(keySource, in, error);
        if (!key) {
            err << "Keyloom: " << error << "\n";
            return 1;
        }
        clientKey = std::move(*key);
    }
    const std::optional<PasswordForms> forms = GeneratePasswordForms(
        password, keySource.Given() ? std::string_view(clientKey) : kDefaultClientPasswordKey);
    if (!forms) {
        err << "Keyloom: " << PasswordTooLongText() << "\n";
        return 1;
    }
    if (forms->storedPassword.empty()) {
        err << "Keyloom: " << NoStoredFormText() << "\n";
        return 1;
    }
    // The new form comes last, so that scripts reading the first two lines go on working.
    out << forms->passwordHash << "\n"
        << forms->encryptedPassword << "\n"
        << forms->storedPassword << "\n";
    return out.good() ? 0 : 1;
}

std::string KeyloomUsage() {
    return "Usage: Keyloom --stdin [--client-key-stdin | --client-key-file FILE]\n"
           "\n"
           "Reads one password line from stdin and prints three lines: the old password hash\n"
           "that the server configuration still accepts (user login or remote access), the\n"
           "encrypted password the client configuration stores, and the salted, slow password\n"
           "hash the server stores for new passwords (user login or remote access; salted\n"
           "afresh on every run). The encryption uses the client's\n"
           "General/ClientPasswordKey (default: the built-in key); another key comes from the\n"
           "line after the password (--client-key-stdin) or from the first line of FILE, which\n"
           "only its owner may read (mode 0600). Neither the password nor the key is ever taken\n"
           "from the command line.\n"
           "\n"
           "Without --stdin the dialog opens; it takes the same --client-key-stdin or\n"
           "--client-key-file FILE.\n";
}

}  // namespace quillbox::keyloom
