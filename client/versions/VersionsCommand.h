// The client's versions commands: list what the synchronisation kept of a local file, and put a
// version back so that it travels at the next cycle like any local change. Run on the main
// thread in the working folder, beside (not inside) a running client.
#pragma once

#include <ostream>
#include <string>

#include "client/ClientFolders.h"

namespace quillbox::client {

struct VersionsRequest {
    std::string localPath;  // absolute: the file in a project root
    std::string at;         // restore: a prefix of the version's time; empty: the newest
};

// Exit codes: 0 done (also for a file without versions when listing), 1 when the file is in no
// project, the configuration cannot be read or nothing could be restored.
int ListVersions(const VersionsRequest& request, const ClientFolders& folders, std::ostream& out,
                 std::ostream& err);
int RestoreVersion(const VersionsRequest& request, const ClientFolders& folders, std::ostream& out,
                   std::ostream& err);

}  // namespace quillbox::client
