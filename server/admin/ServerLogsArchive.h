// Packs the server's configuration, scan results and log files into the one archive the remote
// tool downloads. Runs on a connection thread; reads files the server keeps writing, so an
// archive is a snapshot of whatever each file held when it was added.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "server/model/ServerPaths.h"

namespace quillbox::server {

struct ServerLogsSources {
    std::string configFile = ServerPaths{}.ConfigFile();
    std::string configFolder = ServerPaths{}.config;  // holds the "Scanresult*.xml" files
    std::string logsFolder = ServerPaths{}.logs;
};

// Replaces archivePath by a zip archive holding, in this order: the configuration as
// "QuillboxServer.xml", every non-empty "Scanresult*.xml" of the configuration folder, every
// non-empty file of the logs folder (each listing in name order; folders, links and empty files
// are left out). A listing ends early once stopping is set. Returns the entry names added; a
// file that cannot be read is left out.
std::vector<std::string> BuildServerLogsArchive(const std::string& archivePath,
                                                const ServerLogsSources& sources,
                                                const std::atomic<bool>& stopping);

}  // namespace quillbox::server
