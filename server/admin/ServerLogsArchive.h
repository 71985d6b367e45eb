// Packs the server's configuration, scan results and log files into the one archive the remote
// tool downloads. Runs on a connection thread (and the preparation's helper thread); reads files
// the server keeps writing, so an archive is a snapshot of whatever each file held when it was
// deflated.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "common/zip/ZipStreamWriter.h"

#include "server/model/ServerPaths.h"

namespace quillbox::server {

struct ServerLogsSources {
    std::string configFile = ServerPaths{}.ConfigFile();
    std::string configFolder = ServerPaths{}.config;  // holds the "Scanresult*.xml" files
    std::string logsFolder = ServerPaths{}.logs;
};

// The archive as a stream, still to be prepared: in this order the configuration as
// "QuillboxServer.xml", every non-empty "Scanresult*.xml" of the configuration folder, every
// non-empty file of the logs folder (each listing in name order; folders, links and empty files
// are left out, and so is a file that cannot be read). A listing ends early once stopping is set.
std::unique_ptr<ZipStreamWriter> ServerLogsContainer(const ServerLogsSources& sources,
                                                     const std::atomic<bool>& stopping);

// The same archive written to archivePath, replacing it (the tests' and tools' form). Returns
// the names of the entries it holds.
std::vector<std::string> BuildServerLogsArchive(const std::string& archivePath,
                                                const ServerLogsSources& sources,
                                                const std::atomic<bool>& stopping);

}  // namespace quillbox::server
