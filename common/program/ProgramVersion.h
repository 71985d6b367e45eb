// The version every program reports with --version, set by the build. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace quillbox {

// "1.0.0"
std::string_view QuillboxVersion();

// "<program> <version>\n", the line --version prints.
std::string VersionLine(std::string_view program);

}  // namespace quillbox
