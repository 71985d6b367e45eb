#include "common/program/ClientKeyOption.h"

namespace quillbox {

bool TakeClientKeyOption(std::span<const std::string> args, std::size_t& i,
                         ClientKeySource& source) {
    const std::string& arg = args[i];
    if (arg == kClientKeyStdinOption) {
        source.fromStdin = true;
        return true;
    }
    if (arg == kClientKeyFileOption && i + 1 < args.size() && !args[i + 1].empty()) {
        source.file = args[++i];
        return true;
    }
    if (arg.rfind(std::string(kClientKeyFileOption) + "=", 0) == 0 &&
        arg.size() > kClientKeyFileOption.size() + 1) {
        source.file = arg.substr(kClientKeyFileOption.size() + 1);
        return true;
    }
    return false;
}

}  // namespace quillbox
