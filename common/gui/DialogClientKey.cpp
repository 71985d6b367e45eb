#include "common/gui/DialogClientKey.h"

#include <iostream>

#include "common/crypto/Credentials.h"

namespace quillbox::gui {

std::optional<std::string> StartingClientKey(const char* program, const ClientKeySource& source,
                                             int& exitCode) {
    if (source.fromStdin && !source.file.empty()) {
        std::cerr << program << ": give either --client-key-stdin or --client-key-file\n";
        exitCode = 2;
        return std::nullopt;
    }
    if (!source.Given()) {
        return std::string(kDefaultClientPasswordKey);
    }
    std::string error;
    std::optional<std::string> key = ReadClientKey(source, std::cin, error);
    if (!key) {
        std::cerr << program << ": " << error << "\n";
        exitCode = 1;
    }
    return key;
}

}  // namespace quillbox::gui
