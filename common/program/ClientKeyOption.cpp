#include "common/program/ClientKeyOption.h"

#include <span>

namespace quillbox {

void AddClientKeyOptions(
    CommandLine& line, ClientKeySource& source,
    const std::function<CommandLine::Outcome(const std::string&)>& incomplete) {
    const std::string fileOption(kClientKeyFileOption);
    line.Flag(
        kClientKeyStdinOption,
        [&source] {
            source.fromStdin = true;
            return CommandLine::Outcome::Next();
        },
        CommandLine::FlagValue::Unknown);
    line.Value(
        kClientKeyFileOption,
        [&source, incomplete, fileOption](const std::string& file, bool inlineGiven) {
            if (file.empty()) {
                return incomplete(inlineGiven ? fileOption + "=" : fileOption);
            }
            source.file = file;
            return CommandLine::Outcome::Next();
        },
        incomplete(fileOption).error);
}

void RefuseOtherArguments(
    CommandLine& line, const std::function<CommandLine::Outcome(const std::string&)>& incomplete) {
    line.Unknown([incomplete](const std::string& arg) {
        return IsArgvClientKey(arg) ? CommandLine::Outcome::Error(RefusedClientKeyText(), false)
                                    : incomplete(arg);
    });
    line.Words([incomplete](std::span<const std::string> words, std::size_t& i) {
        return incomplete(words[i]);
    });
}

}  // namespace quillbox
