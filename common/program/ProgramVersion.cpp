#include "common/program/ProgramVersion.h"

#ifndef QB_VERSION
#error "QB_VERSION must be set by the build"
#endif

namespace quillbox {

std::string_view QuillboxVersion() {
    return QB_VERSION;
}

std::string VersionLine(std::string_view program) {
    return std::string(program) + " " + std::string(QuillboxVersion()) + "\n";
}

}  // namespace quillbox
