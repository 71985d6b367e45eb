// The Temp folder of the server and of the client: while a transfer runs it holds copies of
// project files and of configurations with their keys and hashes. Called at the start of the
// program's core, before any transfer can run.
#pragma once

#include <string>

namespace quillbox {

// Makes the folder private (0700; created when missing) and deletes every file an earlier run
// left in it (a crash or a kill ends transfers without their clean-up). False when the folder
// cannot be made private.
bool PrepareTempFolder(const std::string& folder);

}  // namespace quillbox
