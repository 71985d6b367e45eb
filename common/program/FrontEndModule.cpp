#include "common/program/FrontEndModule.h"

#include <cstdio>

#include "platform/FileSystem.h"
#include "platform/LoadedModule.h"
#include "platform/Path.h"
#include "platform/Process.h"

namespace quillbox {

namespace {

int CannotStart(const FrontEndModule& module, const std::string& reason) {
    std::fprintf(stderr,
                 "%s: the GUI cannot start: %s; start it with --headless to run without GUI\n",
                 module.program, reason.c_str());
    return 2;
}

std::string Listed(const std::vector<std::string>& paths) {
    std::string out;
    for (const std::string& path : paths) {
        out += (out.empty() ? "" : " or ") + path;
    }
    return out;
}

}  // namespace

std::vector<std::string> FrontEndModulePaths(const std::string& programFolder, const char* file) {
    // Native paths: they appear in messages and go to the loader as they are.
    const std::string folder =
        !programFolder.empty() && programFolder.back() == '/' ? programFolder : programFolder + "/";
    std::vector<std::string> paths{folder + file};
    if (platform::LastPart(programFolder) == "bin") {
        paths.push_back(std::string(platform::ParentPart(programFolder)) + "/lib/quillbox/gui/" +
                        file);
    }
    return paths;
}

int RunFrontEnd(const FrontEndModule& module, int argc, char** argv) {
    const std::vector<std::string> paths =
        FrontEndModulePaths(platform::ExecutableFolder(), module.file);
    for (const std::string& path : paths) {
        if (!platform::fs::Exists(path)) {
            continue;
        }
        std::string error;
        const std::unique_ptr<platform::LoadedModule> loaded =
            platform::LoadedModule::Open(path, error);
        const auto entry =
            loaded == nullptr
                ? nullptr
                : reinterpret_cast<FrontEndMain>(loaded->Function(module.entry, error));
        if (entry == nullptr) {
            return CannotStart(module, error);
        }
        return entry(argc, argv);
    }
    return CannotStart(module, "its module is missing (looked for " + Listed(paths) + ")");
}

}  // namespace quillbox
