#include "keyloom/KeyloomCommandLine.h"

#include <istream>
#include <optional>
#include <ostream>

#include "keyloom/PasswordForms.h"

namespace quillbox::keyloom {

bool WantsCommandLine(std::span<const std::string> args) {
    for (const std::string& arg : args) {
        if (arg == "--stdin" || arg == "--help" || arg == "-h") {
            return true;
        }
    }
    return false;
}

int RunKeyloomCommandLine(std::span<const std::string> args, std::istream& in, std::ostream& out,
                          std::ostream& err) {
    bool fromStdin = false;
    bool help = false;
    std::optional<std::string> clientKey;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--stdin") {
            fromStdin = true;
        } else if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--client-key" && i + 1 < args.size()) {
            clientKey = args[++i];
        } else if (arg.rfind("--client-key=", 0) == 0) {
            clientKey = arg.substr(13);
        } else {
            err << "Keyloom: unknown or incomplete option " << arg << "\n" << KeyloomUsage();
            return 2;
        }
    }
    if (help) {
        out << KeyloomUsage();
        return 0;
    }
    if (!fromStdin) {
        err << "Keyloom: give --stdin\n" << KeyloomUsage();
        return 2;
    }
    if (clientKey && clientKey->empty()) {
        err << "Keyloom: --client-key must not be empty\n";
        return 2;
    }

    std::string password;
    if (!std::getline(in, password)) {
        err << "Keyloom: no password line on stdin\n";
        return 1;
    }
    if (!password.empty() && password.back() == '\r') {
        password.pop_back();
    }
    const std::optional<PasswordForms> forms = GeneratePasswordForms(
        password, clientKey ? std::string_view(*clientKey) : kDefaultClientPasswordKey);
    if (!forms) {
        err << "Keyloom: " << PasswordTooLongText() << "\n";
        return 1;
    }
    out << forms->passwordHash << "\n" << forms->encryptedPassword << "\n";
    return out.good() ? 0 : 1;
}

std::string KeyloomUsage() {
    return "Usage: Keyloom --stdin [--client-key KEY]\n"
           "\n"
           "Reads one password line from stdin and prints two lines: the password hash the\n"
           "server configuration stores (user login or remote access), then the encrypted\n"
           "password the client configuration stores. --client-key is the client's\n"
           "General/ClientPasswordKey (default: the built-in key). The password is never\n"
           "taken from the command line.\n";
}

}  // namespace quillbox::keyloom
