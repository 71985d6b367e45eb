#include "common/program/ProgramStart.h"

#include <cstdio>

#include "common/program/OptionArgument.h"
#include "common/program/ProgramVersion.h"
#include "platform/Process.h"
#include "platform/SystemError.h"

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
        const bool clientValue =
            rules.acceptOnce && (name == "--versions" || name == "--restore" || name == "--at");
        const bool clientFlag =
            rules.acceptOnce && (name == "--once" || name == "--status" || name == "--dry-run" ||
                                 name == "--allow-deletions");
        const bool takesValue = name == "--workdir" || clientValue;
        const bool known = takesValue || clientFlag || name == "--help" || name == "-h" ||
                           name == "--version" || name == "--headless" || name == "--check-config";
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
        } else if (name == "--dry-run") {
            options.dryRun = true;
        } else if (name == "--allow-deletions") {
            options.allowDeletions = true;
        } else {
            std::string value;
            if (arg.inlineValue) {
                value = *arg.inlineValue;
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                return UsageError(rules, name + " needs a value");
            }
            if (value.empty()) {
                return UsageError(
                    rules, name + (name == "--workdir" ? " needs a folder" : " needs a value"));
            }
            std::string& target = name == "--workdir"    ? options.workdir
                                  : name == "--versions" ? options.versionsOf
                                  : name == "--restore"  ? options.restore
                                                         : options.at;
            target = value;
        }
    }
    return std::nullopt;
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
