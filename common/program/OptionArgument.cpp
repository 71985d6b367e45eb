#include "common/program/OptionArgument.h"

namespace quillbox {

OptionArgument SplitOption(std::string_view arg) {
    OptionArgument out;
    const std::size_t eq = arg.find('=');
    if (arg.size() > 2 && arg.substr(0, 2) == "--" && eq != std::string_view::npos) {
        out.name = std::string(arg.substr(0, eq));
        out.inlineValue = std::string(arg.substr(eq + 1));
    } else {
        out.name = std::string(arg);
    }
    return out;
}

}  // namespace quillbox
