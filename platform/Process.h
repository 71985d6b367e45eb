// The running process: its executable's folder and its working directory.
#pragma once

#include <string>

namespace quillbox::platform {

std::string ExecutableFolder();
std::string CurrentDirectory();
bool ChangeDirectory(const std::string& path);

}  // namespace quillbox::platform
