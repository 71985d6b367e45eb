// The one reader of every program's arguments: a table of rows, each naming an option, saying
// whether it takes a value and holding the handler that takes it, plus a handler for the words
// that are no options. "--name=value" reads as "--name value". The texts of its usage errors
// are the ones the programs' help and README name. Main thread only; the handlers belong to the
// caller and usually fill a struct of its own.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox {

class CommandLine {
  public:
    // What a handler asks for: go on with the next argument, end with an exit code (--help,
    // --version), or end with a usage error whose text names what was wrong.
    struct Outcome {
        enum class Kind { Next, Exit, UsageError };
        Kind kind = Kind::Next;
        int exitCode = 0;
        std::string error;
        bool withUsage = true;  // the usage follows the error text

        static Outcome Next() { return {}; }
        static Outcome Exit(int code) { return {Kind::Exit, code, {}, true}; }
        static Outcome Error(std::string text, bool withUsage = true) {
            return {Kind::UsageError, 2, std::move(text), withUsage};
        }
        bool Ends() const { return kind != Kind::Next; }
        bool IsError() const { return kind == Kind::UsageError; }
    };

    // How "--flag=value" is read for a flag: as "--flag takes no value", as an unknown option
    // (the argument named whole), or as the flag (the value dropped).
    enum class FlagValue { Refused, Unknown, Ignored };

    using FlagHandler = std::function<Outcome()>;
    // value: what follows "=" or the next argument; inlineGiven: it followed "=".
    using ValueHandler = std::function<Outcome(const std::string& value, bool inlineGiven)>;
    // A word that is no option; i is its index and may be moved on past arguments it takes.
    using WordHandler = std::function<Outcome(std::span<const std::string> args, std::size_t& i)>;
    // The outcome for an argument that looks like an option but no row names.
    using UnknownHandler = std::function<Outcome(const std::string& argument)>;

    // Rows may be added while Parse runs (a command word that brings its own options).
    void Flag(std::string_view name, FlagHandler handler, FlagValue value = FlagValue::Refused);
    // missing: the usage error when the value option is the last argument ("" for "NAME needs a
    // value").
    void Value(std::string_view name, ValueHandler handler, std::string missing = {});
    void Words(WordHandler handler) { words_ = std::move(handler); }
    void Unknown(UnknownHandler handler) { unknown_ = std::move(handler); }

    bool Names(std::string_view name) const { return Find(name) != nullptr; }

    // Reads args (without the program name) in order until a handler ends it or they run out.
    // Without a word handler a word is "unexpected argument WORD"; an option no row names is
    // "unknown option ARG"; a value option at the end is "NAME needs a value".
    Outcome Parse(std::span<const std::string> args);

  private:
    struct Row {
        std::string name;
        bool takesValue = false;
        FlagValue flagValue = FlagValue::Refused;
        FlagHandler flag;
        ValueHandler value;
        std::string missing;
    };
    const Row* Find(std::string_view name) const;
    Outcome UnknownOption(const std::string& argument) const;

    std::vector<Row> rows_;
    WordHandler words_;
    UnknownHandler unknown_;
};

// "unknown option ARG" for an argument that begins with "-", else "unexpected argument ARG".
std::string UnknownArgumentText(const std::string& argument);

}  // namespace quillbox
