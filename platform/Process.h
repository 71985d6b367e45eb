// The running process: its executable's folder, its working directory, its id, whether its
// stderr is a terminal; and whether another process still runs.
#pragma once

#include <string>

namespace quillbox::platform {

std::string ExecutableFolder();
std::string CurrentDirectory();
bool ChangeDirectory(const std::string& path);
// "~" or "~/..." with the user's home folder ($HOME) in front; any other path as it is (also
// when HOME is not set).
std::string HomeExpanded(const std::string& path);

int CurrentProcessId();
// A process with this id exists (it may belong to another user).
bool ProcessIsRunning(int pid);
bool StandardErrorIsTerminal();
// The width of the terminal stderr writes to; 0 when unknown.
int StandardErrorColumns();

}  // namespace quillbox::platform
