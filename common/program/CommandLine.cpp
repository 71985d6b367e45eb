#include "common/program/CommandLine.h"

#include "common/program/OptionArgument.h"

namespace quillbox {

void CommandLine::Flag(std::string_view name, FlagHandler handler, FlagValue value) {
    Row row;
    row.name = std::string(name);
    row.flagValue = value;
    row.flag = std::move(handler);
    rows_.push_back(std::move(row));
}

void CommandLine::Value(std::string_view name, ValueHandler handler, std::string missing) {
    Row row;
    row.name = std::string(name);
    row.takesValue = true;
    row.value = std::move(handler);
    row.missing = missing.empty() ? row.name + " needs a value" : std::move(missing);
    rows_.push_back(std::move(row));
}

const CommandLine::Row* CommandLine::Find(std::string_view name) const {
    for (const Row& row : rows_) {
        if (row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

CommandLine::Outcome CommandLine::UnknownOption(const std::string& argument) const {
    return unknown_ ? unknown_(argument) : Outcome::Error(UnknownArgumentText(argument));
}

CommandLine::Outcome CommandLine::Parse(std::span<const std::string> args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& argument = args[i];
        const OptionArgument option = SplitOption(argument);
        const Row* found = Find(option.name);
        Outcome outcome;
        if (found == nullptr) {
            const bool looksLikeOption = argument.size() > 1 && argument[0] == '-';
            if (looksLikeOption) {
                outcome = UnknownOption(argument);
            } else if (words_) {
                outcome = words_(args, i);
            } else {
                outcome = Outcome::Error(UnknownArgumentText(argument));
            }
        } else if (!found->takesValue) {
            // A copy: a handler may add rows, which moves them.
            const Row row = *found;
            if (option.inlineValue && row.flagValue == FlagValue::Refused) {
                outcome = Outcome::Error(row.name + " takes no value");
            } else if (option.inlineValue && row.flagValue == FlagValue::Unknown) {
                outcome = UnknownOption(argument);
            } else {
                outcome = row.flag();
            }
        } else {
            const Row row = *found;
            if (option.inlineValue) {
                outcome = row.value(*option.inlineValue, true);
            } else if (i + 1 < args.size()) {
                outcome = row.value(args[++i], false);
            } else {
                outcome = Outcome::Error(row.missing);
            }
        }
        if (outcome.Ends()) {
            return outcome;
        }
    }
    return Outcome::Next();
}

std::string UnknownArgumentText(const std::string& argument) {
    return (argument.rfind('-', 0) == 0 ? "unknown option " : "unexpected argument ") + argument;
}

}  // namespace quillbox
