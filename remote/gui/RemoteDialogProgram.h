// QuillboxServerRemote without an action: the dialog, in the working folder (the program's own,
// or --workdir DIR). Main thread.
#pragma once

#include <span>
#include <string>

namespace quillbox::remote {

// args without the program name. Exit code: 0 when the dialog was closed, 2 for a usage error
// or when there is no display.
int RunRemoteDialog(int& argc, char** argv, std::span<const std::string> args);

}  // namespace quillbox::remote
