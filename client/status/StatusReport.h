// What `QuillboxClient --status` prints: every project of the client's configuration with its
// state, the transfer under way and its last cycle, read from the status files of a running or
// stopped client. Reads only; run in the client's working folder.
#pragma once

#include <string>

#include "client/ClientFolders.h"
#include "client/status/ProjectStatus.h"

namespace quillbox::client {

// One project's lines; running: whether the client that wrote the status still runs; paused:
// the project makes no cycle until it is resumed.
std::string DescribeStatus(const std::string& project, const ProjectStatus* status, bool running,
                           bool paused = false);

// The report for every project of the configuration in folders into out; 0, or 1 when the
// configuration cannot be read or names no project.
int StatusReport(const ClientFolders& folders, std::string& out);

}  // namespace quillbox::client
