// Runs the built Keyloom program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/crypto/Credentials.h"
#include "setup/ProgramRunner.h"

namespace quillbox::keyloom {
namespace {

using test::RunProgram;

std::string Expected(const std::string& password,
                     std::string_view key = kDefaultClientPasswordKey) {
    return HashPassword(password) + "\n" + EncryptClientPassword(password, key) + "\n";
}

TEST(KeyloomCommandLineTest, PrintsHashAndEncryptedPasswordOfOneLine) {
    const struct {
        const char* name;
        std::string input;
        std::string password;
    } cases[] = {
        {"plain", "s3cret\n", "s3cret"},
        {"CR LF", "s3cret\r\n", "s3cret"},
        {"no line break", "s3cret", "s3cret"},
        {"only the first line", "first\nsecond\n", "first"},
        {"empty password", "\n", ""},
        {"blanks kept", " a b \n", " a b "},
        {"16 characters", "0123456789abcdef\n", "0123456789abcdef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = RunProgram(QB_KEYLOOM_PROGRAM, {"--stdin"}, c.input);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, Expected(c.password));
        EXPECT_EQ(r.err, "");
    }
    const auto keyed =
        RunProgram(QB_KEYLOOM_PROGRAM, {"--stdin", "--client-key", "Zq8RtW3mVn6Kp1Ls"}, "pw\n");
    EXPECT_EQ(keyed.exitCode, 0);
    EXPECT_EQ(keyed.out, Expected("pw", "Zq8RtW3mVn6Kp1Ls"));
}

TEST(KeyloomCommandLineTest, RefusesWhatItCannotTurnIntoBothForms) {
    const auto tooLong = RunProgram(QB_KEYLOOM_PROGRAM, {"--stdin"}, std::string(244, 'x') + "\n");
    EXPECT_EQ(tooLong.exitCode, 1);
    EXPECT_EQ(tooLong.out, "");
    EXPECT_NE(tooLong.err.find("too long"), std::string::npos) << tooLong.err;

    const auto limit = RunProgram(QB_KEYLOOM_PROGRAM, {"--stdin"}, std::string(243, 'x') + "\n");
    EXPECT_EQ(limit.exitCode, 0);

    const auto nothing = RunProgram(QB_KEYLOOM_PROGRAM, {"--stdin"}, "");
    EXPECT_EQ(nothing.exitCode, 1);
    EXPECT_EQ(nothing.out, "");
}

TEST(KeyloomCommandLineTest, UsageErrorsAndTheMissingDialog) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--stdin", "--bogus"}, {"--stdin", "--client-key"}, {"--stdin", "--client-key="}}) {
        SCOPED_TRACE(args.back());
        const auto r = RunProgram(QB_KEYLOOM_PROGRAM, args, "pw\n");
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
    }
    const auto dialog = RunProgram(QB_KEYLOOM_PROGRAM, {}, "pw\n");
    EXPECT_EQ(dialog.exitCode, 2);
    EXPECT_NE(dialog.err.find("only the command-line mode"), std::string::npos);
    const auto help = RunProgram(QB_KEYLOOM_PROGRAM, {"--help"}, "");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--stdin"), std::string::npos);
}

}  // namespace
}  // namespace quillbox::keyloom
