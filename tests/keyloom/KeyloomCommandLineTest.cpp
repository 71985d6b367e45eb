// Runs the built Keyloom program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/crypto/Credentials.h"
#include "setup/ProgramRunner.h"
#include "support/StoredForms.h"

namespace quillbox::keyloom {
namespace {

using quillbox::test::IsNewFormOf;
using test::RunProgram;

// The old hash and the encrypted password on the first two lines, where scripts read them, and
// the salted form (salted afresh on every run) on the third and last.
void ExpectForms(const std::string& out, const std::string& password,
                 std::string_view key = kDefaultClientPasswordKey) {
    const std::string head =
        HashPassword(password) + "\n" + EncryptClientPassword(password, key) + "\n";
    ASSERT_EQ(out.substr(0, head.size()), head);
    const std::string last = out.substr(head.size());
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.find('\n'), last.size() - 1);
    EXPECT_TRUE(IsNewFormOf(last.substr(0, last.size() - 1), password)) << last;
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
        {"blanks kept", " a b \n", " a b "},
        {"16 characters", "0123456789abcdef\n", "0123456789abcdef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = RunProgram(QB_KEYLOOM_PROGRAM, {"--stdin"}, c.input);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        ExpectForms(r.out, c.password);
        EXPECT_EQ(r.err, "");
    }
}

// The client key comes from stdin or a file of the owner's alone, never from the arguments,
// where every local user could read it.
TEST(KeyloomCommandLineTest, TakesTheClientKeyFromStdinOrAPrivateFileOnly) {
    const std::string key = "Zq8RtW3mVn6Kp1Ls";
    const auto fromStdin =
        RunProgram(QB_KEYLOOM_PROGRAM, {"--stdin", "--client-key-stdin"}, "pw\n" + key + "\r\n");
    EXPECT_EQ(fromStdin.exitCode, 0) << fromStdin.err;
    ExpectForms(fromStdin.out, "pw", key);

    test::TempDir dir;
    const std::string file = dir.Write("key.txt", key + "\nignored\n");
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--stdin", "--client-key-file", file}, {"--stdin", "--client-key-file=" + file}}) {
        const auto fromFile = RunProgram(QB_KEYLOOM_PROGRAM, args, "pw\n");
        EXPECT_EQ(fromFile.exitCode, 0) << fromFile.err;
        ExpectForms(fromFile.out, "pw", key);
    }

    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    const auto readable =
        RunProgram(QB_KEYLOOM_PROGRAM, {"--stdin", "--client-key-file", file}, "pw\n");
    EXPECT_EQ(readable.exitCode, 1);
    EXPECT_EQ(readable.out, "");
    EXPECT_NE(readable.err.find("chmod 600"), std::string::npos) << readable.err;

    const auto noKeyLine =
        RunProgram(QB_KEYLOOM_PROGRAM, {"--stdin", "--client-key-stdin"}, "pw\n");
    EXPECT_EQ(noKeyLine.exitCode, 1);
    EXPECT_EQ(noKeyLine.out, "");

    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--stdin", "--client-key", key}, {"--stdin", "--client-key=" + key}}) {
        const auto refused = RunProgram(QB_KEYLOOM_PROGRAM, args, "pw\n");
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_EQ(refused.out, "");
        EXPECT_NE(refused.err.find("--client-key-stdin"), std::string::npos) << refused.err;
        EXPECT_EQ(refused.err.find(key), std::string::npos) << refused.err;
    }
}

TEST(KeyloomCommandLineTest, RefusesWhatItCannotTurnIntoBothForms) {
    for (const char* empty : {"\n", "\r\n", ""}) {
        const auto r = RunProgram(QB_KEYLOOM_PROGRAM, {"--stdin"}, empty);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("Keyloom: "), std::string::npos) << r.err;
    }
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
             {"--stdin", "--bogus"},
             {"--stdin", "--client-key-file"},
             {"--stdin", "--client-key-stdin", "--client-key-file", "f"}}) {
        SCOPED_TRACE(args.back());
        const auto r = RunProgram(QB_KEYLOOM_PROGRAM, args, "pw\n");
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
    }
    // Without --stdin the dialog opens; without a display (or without the dialog in the build)
    // one line says how to use the command line.
    const auto dialog = RunProgram(
        "env",
        {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", QB_KEYLOOM_PROGRAM},
        "pw\n");
    EXPECT_EQ(dialog.exitCode, 2);
    EXPECT_NE(dialog.err.find("use --stdin"), std::string::npos) << dialog.err;
    EXPECT_EQ(dialog.err.find('\n'), dialog.err.size() - 1) << dialog.err;
    const auto help = RunProgram(QB_KEYLOOM_PROGRAM, {"--help"}, "");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--stdin"), std::string::npos);
}

}  // namespace
}  // namespace quillbox::keyloom
