// A distribution folder laid out by hand, as setup expects it: stand-in programs in bin/ (each
// file's text names the program) and the shipped default files in config/.
#pragma once

#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace quillbox::test {

inline constexpr const char* kDistributedPrograms[] = {"QuillboxServer", "QuillboxServerRemote",
                                                       "Keyloom", "QuillboxClient"};

inline std::string StandInText(const std::string& program) {
    return "#!/bin/sh\n# stand-in for " + program + "\n";
}

// Lays the distribution out in dir (created); returns dir.
inline std::string LayOutDistribution(const std::string& dir) {
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(dir) / "bin");
    fs::create_directories(fs::path(dir) / "config");
    for (const char* program : kDistributedPrograms) {
        const fs::path p = fs::path(dir) / "bin" / program;
        std::ofstream(p, std::ios::binary) << StandInText(program);
        fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    }
    for (const char* name :
         {"QuillboxServer_default.xml", "~RootRights_default.xml", "QuillboxClient_default.xml"}) {
        fs::copy_file(fs::path(QB_PACKAGING_CONFIG_DIR) / name, fs::path(dir) / "config" / name,
                      fs::copy_options::overwrite_existing);
    }
    return dir;
}

inline unsigned ModeOf(const std::string& path) {
    return static_cast<unsigned>(std::filesystem::status(path).permissions() &
                                 std::filesystem::perms::mask);
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// Replaces the first occurrence of what in the file; false when it is not there.
inline bool EditFile(const std::string& path, const std::string& what, const std::string& with) {
    std::string text = ReadFile(path);
    const std::size_t at = text.find(what);
    if (at == std::string::npos) {
        return false;
    }
    text.replace(at, what.size(), with);
    WriteFile(path, text);
    return true;
}

}  // namespace quillbox::test
