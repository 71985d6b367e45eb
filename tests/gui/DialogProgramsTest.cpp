// The dialog programs started without their command-line mode: with no display to show the
// dialog on, one line names the command-line mode and the exit code is 2; an option the dialog
// does not know is a usage error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/ProgramRunner.h"

namespace quillbox::test {
namespace {

struct Program {
    const char* path;
    const char* mode;  // what the line names
};

const Program kPrograms[] = {
    {QB_REMOTE_PROGRAM, "give an action for the command line"},
    {QB_SETUP_PROGRAM, "use --server or --client for the command line"},
    {QB_KEYLOOM_PROGRAM, "use --stdin for the command line"},
};

ProgramResult WithoutDisplay(const std::string& program, std::vector<std::string> args) {
    std::vector<std::string> all = {"-u", "DISPLAY",         "-u",   "WAYLAND_DISPLAY",
                                    "-u", "QT_QPA_PLATFORM", program};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram("env", all, "");
}

TEST(DialogProgramsTest, NoDisplayGivesOneLineNamingTheCommandLineMode) {
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.path);
        const ProgramResult r = WithoutDisplay(p.path, {});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(p.mode), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
    // A display that cannot be reached is no display either.
    const ProgramResult r = RunProgram(
        "env", {"-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", "DISPLAY=:97", QB_SETUP_PROGRAM},
        "");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("use --server or --client"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

TEST(DialogProgramsTest, UnknownOptionsOfTheDialogModeAreUsageErrors) {
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.path);
        const ProgramResult r = RunProgram(p.path, {"--bogus"}, "");
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("Usage"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace quillbox::test
