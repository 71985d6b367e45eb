// The rights update: replaces rights files of one project from an uploaded rights file (the
// format that names the project and lists folders with their groups). Runs on the core thread;
// takes the project's rights lock around each file it writes, so it never interleaves with a
// rights scan of that project.
#pragma once

#include <string>

#include "common/log/LogEntry.h"
#include "platform/Clock.h"
#include "server/model/ProjectRuntimeTable.h"
#include "server/model/ServerPaths.h"

namespace quillbox::server {

// Where the rights of Foldername (relative to the root, "\" between parts; "Rootfolder" for the
// root) are stored. Empty when the name could reach outside the root (an empty, "." or ".."
// part, a "/" or NUL inside a part) or passes through a symbolic link.
std::string RightsUpdateTarget(const std::string& rootPath, const std::string& folderName);

// Nothing happens unless the file loads and names a project of the table. Afterwards the
// uploaded file is copied to "<backup>\%s_UserRigths.xml" (local time "%d_%m_%y %H_%M_%S") and
// deleted, and "user rights updated" is logged as a Warning.
void UpdateRightsFromFile(const std::string& uploadedPath, const ProjectRuntimeTable& projects,
                          const ServerPaths& folders, const LogTarget& log,
                          const platform::Clock& clock = platform::Clock::System());

}  // namespace quillbox::server
