// Scans a project's local root into the client's scan result ".\Config\Scanresult_%s.xml",
// keeping the one before as ".old". Runs on the project's worker thread; the object keeps
// whether the missing root was already reported, so it lives as long as the worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "client/ClientFolders.h"
#include "client/ClientProject.h"
#include "common/log/LogEntry.h"
#include "platform/FileSystem.h"

namespace quillbox {
class XmlStreamWriter;
}

namespace quillbox::client {

class LocalScan {
  public:
    LocalScan(const ClientProject& project, ClientFolders folders, LogTarget log,
              const std::atomic<bool>& shuttingDown);

    // False when the root is missing or the shutdown flag cut the walk short.
    bool Run();

  private:
    struct Walk;
    void Visit(Walk& walk, const std::string& path, const std::string& relative,
               const std::string& name);
    void ListFiles(Walk& walk, const std::vector<platform::fs::DirEntry>& entries,
                   const std::string& relative, bool isRoot);
    // "project '%s': ... left out" for a name that cannot travel (shown with escapes).
    void ReportName(const std::string& relative, const std::string& name);

    const ClientProject& project_;
    ClientFolders folders_;
    LogTarget log_;
    const std::atomic<bool>& shuttingDown_;
    bool rootMissingReported_ = false;
};

}  // namespace quillbox::client
