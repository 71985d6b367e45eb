#include "common/program/ClientKeyInput.h"

#include <istream>

#include "common/crypto/SecretWipe.h"
#include "platform/File.h"

namespace quillbox {
namespace {

constexpr std::size_t kMaxKeyFileSize = 4096;

void StripLineBreak(std::string& line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.pop_back();
    }
}

std::optional<std::string> FirstLineOfPrivateFile(const std::string& path, std::string& error) {
    platform::File file;
    platform::File::Mode mode;
    mode.access = platform::File::Access::Read;
    unsigned bits = 0;
    if (file.Open(path, mode) != platform::FileError::None ||
        file.Permissions(bits) != platform::FileError::None) {
        error = "cannot read the client key file " + path;
        return std::nullopt;
    }
    // Checked on the open file, so a file swapped in after the check cannot slip through.
    if ((bits & 077) != 0) {
        error = "the client key file " + path +
                " may be read by others; allow its owner only (chmod 600)";
        return std::nullopt;
    }
    std::string content(kMaxKeyFileSize, '\0');
    std::size_t total = 0;
    for (;;) {
        std::size_t got = 0;
        if (file.Read(content.data() + total, content.size() - total, got) !=
            platform::FileError::None) {
            WipeSecret(content);
            error = "cannot read the client key file " + path;
            return std::nullopt;
        }
        if (got == 0 || (total += got) == content.size()) {
            break;
        }
    }
    content.resize(total);
    std::string line = content.substr(0, content.find('\n'));
    WipeSecret(content);
    StripLineBreak(line);
    return line;
}

}  // namespace

bool IsArgvClientKey(std::string_view arg) {
    return arg == "--client-key" || arg.rfind("--client-key=", 0) == 0;
}

std::string RefusedClientKeyText() {
    return "--client-key is not taken from the command line, where every local user can read "
           "it: give --client-key-stdin and the key as the last line of stdin, or "
           "--client-key-file FILE with the key in a file of mode 0600";
}

std::optional<std::string> ReadClientKey(const ClientKeySource& source, std::istream& in,
                                         std::string& error) {
    std::optional<std::string> key;
    if (!source.file.empty()) {
        key = FirstLineOfPrivateFile(source.file, error);
    } else {
        std::string line;
        if (!std::getline(in, line)) {
            error = "no client key line on stdin";
            return std::nullopt;
        }
        StripLineBreak(line);
        key = std::move(line);
    }
    if (key && key->empty()) {
        error = "the client key must not be empty";
        return std::nullopt;
    }
    return key;
}

}  // namespace quillbox
