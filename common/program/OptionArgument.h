// One command-line argument read as an option: "--name=value" is the same as "--name value".
// Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillbox {

struct OptionArgument {
    std::string name;                        // "--name", or the whole argument when no option
    std::optional<std::string> inlineValue;  // the text after the first "=" of a "--" option
};

OptionArgument SplitOption(std::string_view arg);

}  // namespace quillbox
