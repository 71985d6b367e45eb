// The small state files of the client beside its status files (status, pause, recent activity):
// written under a temporary name and renamed over the file, so a reader never sees half a file;
// owner-only, since they name the user's files. Any thread; one writer per file at a time.
#pragma once

#include <string>

namespace quillbox::client {

// True when text reached path.
bool WriteSmallFile(const std::string& path, const std::string& text);

}  // namespace quillbox::client
