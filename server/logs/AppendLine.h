// Appends one 8-bit text line with CR LF to a file, creating it when missing (for its owner
// alone, as an older file becomes when written again). Silent on failure
// (the caller's line is then lost, as for every log file of the server). Any thread.
#pragma once

#include <string>

namespace quillbox::server {

// Control characters in the line are escaped (EscapedForLog).
bool AppendLine(const std::string& path, const std::string& utf8Line);

}  // namespace quillbox::server
