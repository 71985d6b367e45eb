#include "common/program/ProgramStart.h"

#include <cstdio>
#include <vector>

#include "common/program/ProgramVersion.h"
#include "platform/Process.h"
#include "platform/SystemError.h"

namespace quillbox {

void AddProgramOptions(CommandLine& line, const ProgramOptionRules& rules,
                       ProgramOptions& options) {
    const auto help = [usage = rules.usage] {
        std::fputs(usage, stdout);
        return CommandLine::Outcome::Exit(0);
    };
    line.Flag("--help", help);
    line.Flag("-h", help);
    line.Flag("--version", [program = rules.program] {
        std::fputs(VersionLine(program).c_str(), stdout);
        return CommandLine::Outcome::Exit(0);
    });
    line.Flag("--headless", [&options] {
        options.headless = true;
        return CommandLine::Outcome::Next();
    });
    line.Flag("--check-config", [&options] {
        options.checkConfig = true;
        return CommandLine::Outcome::Next();
    });
    line.Value("--workdir", [&options](const std::string& value, bool) {
        if (value.empty()) {
            return CommandLine::Outcome::Error("--workdir needs a folder");
        }
        options.workdir = value;
        return CommandLine::Outcome::Next();
    });
}

std::optional<int> ReadProgramArguments(int argc, const char* const* argv,
                                        const ProgramOptionRules& rules, CommandLine& line) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const CommandLine::Outcome outcome = line.Parse(args);
    if (outcome.IsError()) {
        std::fprintf(stderr, "%s: %s\n", rules.program, outcome.error.c_str());
        std::fputs(rules.usage, stderr);
    }
    if (outcome.Ends()) {
        return outcome.exitCode;
    }
    return std::nullopt;
}

std::optional<int> ParseProgramOptions(int argc, const char* const* argv,
                                       const ProgramOptionRules& rules, ProgramOptions& options) {
    CommandLine line;
    AddProgramOptions(line, rules, options);
    return ReadProgramArguments(argc, argv, rules, line);
}

bool EnterWorkingFolder(const char* program, std::string workdir) {
    // Desktop entries cannot have a shell expand "~".
    workdir = workdir.empty() ? platform::ExecutableFolder() : platform::HomeExpanded(workdir);
    if (!platform::ChangeDirectory(workdir)) {
        const std::string reason = platform::LastSystemErrorText();
        std::fprintf(stderr, "%s: cannot change to the working folder %s: %s\n", program,
                     workdir.c_str(), reason.c_str());
        return false;
    }
    return true;
}

bool HoldPidFile(platform::PidFile& pidFile, const std::string& path, const char* program,
                 const char* what) {
    int other = 0;
    if (pidFile.Acquire(path, other) != platform::PidFile::Outcome::HeldByOther) {
        return true;
    }
    std::fprintf(stderr, "%s: another %s (pid %d) runs in this working folder\n", program, what,
                 other);
    return false;
}

}  // namespace quillbox
