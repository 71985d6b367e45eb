// Appends one 8-bit text line with CR LF to a file, creating it when missing. Silent on failure
// (the caller's line is then lost, as for every log file of the server). Any thread.
#pragma once

#include <string>

namespace quillbox::server {

bool AppendLine(const std::string& path, const std::string& utf8Line);

}  // namespace quillbox::server
