// The administration commands for a project's versions: list what uploads replaced and
// deletions removed of one file, and put a version back. Main thread of the admin command, in
// the server's working folder; the configuration is the caller's.
#pragma once

#include <ostream>
#include <string>

#include "server/model/ServerConfiguration.h"

namespace quillbox::server {

struct VersionsAdminRequest {
    std::string project;
    std::string path;  // project-relative, "/" or "\" between the parts
    std::string at;    // restore: a prefix of the version's time; empty: the newest
};

// Exit codes 0 (done; also a file without versions when listing) and 1 (no such project, a path
// outside the project, nothing to restore or the restore failed).
int ListProjectVersions(const LoadedConfiguration& config, const VersionsAdminRequest& request,
                        std::ostream& out, std::ostream& err);
int RestoreProjectVersion(const LoadedConfiguration& config, const VersionsAdminRequest& request,
                          std::ostream& out, std::ostream& err);

}  // namespace quillbox::server
