#include "common/program/ProgramStart.h"

#include <cstdio>

#include "common/program/OptionArgument.h"
#include "common/program/ProgramVersion.h"
#include "platform/Process.h"

namespace quillbox {

namespace {

int UsageError(const ProgramOptionRules& rules, const std::string& problem) {
    std::fprintf(stderr, "%s: %s\n", rules.program, problem.c_str());
    std::fputs(rules.usage, stderr);
    return 2;
}

}  // namespace

std::optional<int> ParseProgramOptions(int argc, const char* const* argv,
                                       const ProgramOptionRules& rules, ProgramOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const OptionArgument arg = SplitOption(argv[i]);
        const std::string& name = arg.name;
        const bool takesValue = name == "--workdir";
        const bool known = takesValue || name == "--help" || name == "-h" || name == "--version" ||
                           name == "--headless" || name == "--check-config" ||
                           ((name == "--once" || name == "--status") && rules.acceptOnce);
        if (!known) {
            const std::string given = argv[i];
            return UsageError(
                rules,
                (given.rfind('-', 0) == 0 ? "unknown option " : "unexpected argument ") + given);
        }
        if (arg.inlineValue && !takesValue) {
            return UsageError(rules, name + " takes no value");
        }
        if (name == "--help" || name == "-h") {
            std::fputs(rules.usage, stdout);
            return 0;
        }
        if (name == "--version") {
            std::fputs(VersionLine(rules.program).c_str(), stdout);
            return 0;
        }
        if (name == "--headless") {
            options.headless = true;
        } else if (name == "--once") {
            options.once = true;
        } else if (name == "--status") {
            options.status = true;
        } else if (name == "--check-config") {
            options.checkConfig = true;
        } else {
            if (arg.inlineValue) {
                options.workdir = *arg.inlineValue;
            } else if (i + 1 < argc) {
                options.workdir = argv[++i];
            } else {
                return UsageError(rules, name + " needs a value");
            }
            if (options.workdir.empty()) {
                return UsageError(rules, name + " needs a folder");
            }
        }
    }
    return std::nullopt;
}

bool EnterWorkingFolder(const char* program, std::string workdir) {
    if (workdir.empty()) {
        workdir = platform::ExecutableFolder();
    }
    if (!platform::ChangeDirectory(workdir)) {
        std::fprintf(stderr, "%s: cannot change to the working folder %s\n", program,
                     workdir.c_str());
        return false;
    }
    return true;
}

}  // namespace quillbox
