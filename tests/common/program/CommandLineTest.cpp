// The shared reader of the programs' arguments: the usage errors it names itself, "--opt=value",
// the three readings of "--flag=value", words that take arguments and rows a word brings along.
#include "common/program/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillbox {
namespace {

using Outcome = CommandLine::Outcome;

struct Reader {
    CommandLine line;
    bool flag = false;
    std::vector<std::string> values;
    std::vector<std::string> words;

    explicit Reader(CommandLine::FlagValue flagValue = CommandLine::FlagValue::Refused) {
        line.Flag(
            "--flag",
            [this] {
                flag = true;
                return Outcome::Next();
            },
            flagValue);
        line.Value("--value", [this](const std::string& v, bool inlineGiven) {
            values.push_back(v + (inlineGiven ? "(=)" : ""));
            return Outcome::Next();
        });
        line.Flag("--stop", [] { return Outcome::Exit(0); });
    }
    Outcome Parse(const std::vector<std::string>& args) { return line.Parse(args); }
};

TEST(CommandLineTest, UsageErrorsNameTheArgument) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--bogus=1"}, "unknown option --bogus=1"},
        {{"-"}, "unknown option -"},
        {{"word"}, "unexpected argument word"},
        {{"--flag=x"}, "--flag takes no value"},
        {{"--value"}, "--value needs a value"},
        {{"--flag", "--bogus", "--stop"}, "unknown option --bogus"},
    };
    for (const Case& c : cases) {
        Reader r;
        const Outcome outcome = r.Parse(c.args);
        EXPECT_TRUE(outcome.IsError()) << c.args[0];
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_EQ(outcome.error, c.error);
    }
}

TEST(CommandLineTest, ValuesInlineOrNextAndAHandlerThatEnds) {
    Reader r;
    EXPECT_FALSE(r.Parse({"--value", "a", "--value=b=c", "--value=", "--value", "--flag"}).Ends());
    EXPECT_EQ(r.values, (std::vector<std::string>{"a", "b=c(=)", "(=)", "--flag"}));
    EXPECT_FALSE(r.flag);

    Reader stopped;
    const Outcome outcome = stopped.Parse({"--stop", "--bogus"});
    EXPECT_EQ(outcome.kind, Outcome::Kind::Exit);
    EXPECT_EQ(outcome.exitCode, 0);
}

TEST(CommandLineTest, AFlagWithAValueIsRefusedUnknownOrTaken) {
    Reader unknown(CommandLine::FlagValue::Unknown);
    EXPECT_EQ(unknown.Parse({"--flag=x"}).error, "unknown option --flag=x");
    Reader ignored(CommandLine::FlagValue::Ignored);
    EXPECT_FALSE(ignored.Parse({"--flag=x"}).Ends());
    EXPECT_TRUE(ignored.flag);
}

TEST(CommandLineTest, WordsTakeArgumentsAndBringRows) {
    Reader r;
    r.line.Unknown([](const std::string& arg) { return Outcome::Error("no " + arg); });
    r.line.Words([&r](std::span<const std::string> args, std::size_t& i) {
        r.words.push_back(args[i]);
        if (args[i] == "copy" && i + 1 < args.size()) {
            r.words.push_back(args[++i]);
            r.line.Value("--to", [&r](const std::string& v, bool) {
                r.values.push_back(v);
                return Outcome::Next();
            });
        }
        return Outcome::Next();
    });
    EXPECT_EQ(r.Parse({"--to", "x"}).error, "no --to");
    r.words.clear();
    EXPECT_FALSE(r.Parse({"copy", "--flag", "-", "--to", "dir"}).Ends());
    EXPECT_EQ(r.words, (std::vector<std::string>{"copy", "--flag", "-"}));
    EXPECT_EQ(r.values, (std::vector<std::string>{"dir"}));
    EXPECT_FALSE(r.flag) << "the word took --flag as its argument";
}

}  // namespace
}  // namespace quillbox
