#include "common/program/ProgramStart.h"

#include <cstdio>

#include "platform/Process.h"

namespace quillbox {

std::optional<int> ParseProgramOptions(int argc, const char* const* argv, bool acceptOnce,
                                       const char* usage, ProgramOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--once" && acceptOnce) {
            options.once = true;
        } else if (arg == "--status" && acceptOnce) {
            options.status = true;
        } else if (arg == "--workdir" && i + 1 < argc) {
            options.workdir = argv[++i];
        } else {
            std::fputs(usage, stderr);
            return 2;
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
