// The server core's list of project threads, one ProjectThreadRecord per project in list order:
// started when the log is ready, asked for scans by the tick and by a project's changed files,
// stopped with the core. Used only on the core thread.
#pragma once

#include <memory>
#include <vector>

#include "common/LogEntry.h"
#include "server/ProjectRuntimeTable.h"
#include "server/ProjectThreadRecord.h"

namespace quillbox::server {

class ProjectThreads {
  public:
    explicit ProjectThreads(ProjectThreadOptions options = {});
    ~ProjectThreads();  // stops what still runs
    ProjectThreads(const ProjectThreads&) = delete;
    ProjectThreads& operator=(const ProjectThreads&) = delete;

    // Starts a thread for every project of the table, handing each project deleteEmptyFolders,
    // then asks every thread for a rights scan and then for a scan. Without projects it logs
    // "No projects available!" as an Error.
    void StartAll(const LogTarget& log, std::shared_ptr<ProjectRuntimeTable> runtimes,
                  bool deleteEmptyFolders);
    void RequestRightsScans();
    void RequestScans();
    // A scan of the project (an entry of the started table) whose files changed.
    void RequestScan(const ServerProject* project);
    // Stops every thread (each within its stop limit) and drops the records.
    void StopAll();

    bool Running() const { return !records_.empty(); }
    int Count() const { return static_cast<int>(records_.size()); }

  private:
    ProjectThreadOptions options_;
    std::shared_ptr<ProjectRuntimeTable> runtimes_;
    std::vector<std::unique_ptr<ProjectThreadRecord>> records_;
};

}  // namespace quillbox::server
