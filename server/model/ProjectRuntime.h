// The run-time state of one project that its project thread shares with the connection threads
// and the core thread: the locks and the sizes counted by the scan. Any thread may use it; it
// keeps the project list alive, so a project thread that outlives its stop still finds its
// project. Shared (shared_ptr) by the core, the project thread and the request handlers.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Mutex.h"
#include "server/model/ProjectList.h"
#include "server/model/ReportedOnce.h"
#include "server/model/UploadTempFiles.h"

namespace quillbox::server {

class ProjectRuntime {
  public:
    // project must be an entry of projects.
    ProjectRuntime(std::shared_ptr<ProjectList> projects, ServerProject& project);
    ProjectRuntime(const ProjectRuntime&) = delete;
    ProjectRuntime& operator=(const ProjectRuntime&) = delete;

    ServerProject& Project() const { return project_; }

    // Held by the rights scan while it copies rights files and by the rights update while it
    // writes them, so the two never interleave on one project's tree.
    class SCOPED_CAPABILITY RightsHold {
      public:
        explicit RightsHold(ProjectRuntime& runtime) ACQUIRE(runtime.rightsLock_)
            : mutex_(runtime.rightsLock_) {
            mutex_.Lock();
        }
        ~RightsHold() RELEASE() { mutex_.Unlock(); }
        RightsHold(const RightsHold&) = delete;
        RightsHold& operator=(const RightsHold&) = delete;

      private:
        platform::Mutex& mutex_;
    };

    // Held by the scan while it replaces, saves and compares a user's scan-result files, and by
    // the request that packs the file for a client.
    class ScanResultHold {
      public:
        ScanResultHold(ProjectRuntime& runtime, std::size_t userIndex);
        // Holds nothing without a runtime or for a user of another project, whose files no
        // scan of this project writes.
        ScanResultHold(ProjectRuntime* runtime, const ServerUser& user);
        ~ScanResultHold();
        ScanResultHold(const ScanResultHold&) = delete;
        ScanResultHold& operator=(const ScanResultHold&) = delete;

      private:
        platform::Mutex* mutex_ = nullptr;
    };

    // The temporary files of the uploads under way in the project's tree.
    UploadTempFiles& UploadTemps() { return uploadTemps_; }
    // Paths of the tree that uploads met as symbolic links, each warned about once.
    ReportedOnce& LinkReports() { return linkReports_; }

    // The folders (as the requests name them) where uploads and deletions changed files since
    // the project thread last took them; it reads them again instead of walking the tree.
    void NoteChangedFolder(const std::string& folder) EXCLUDES(changedLock_);
    std::set<std::string> TakeChangedFolders() EXCLUDES(changedLock_);

    // Sum of the sizes of the project's files, counted by the last scan.
    std::atomic<std::uint64_t> totalSize{0};
    // The total size as written into the users' scan results by the last complete scan.
    std::atomic<std::uint64_t> lastTotalSize{0};
    // When the users' scan results were last put in place (a file time; 0: not yet).
    std::atomic<std::uint64_t> lastPublished{0};

  private:
    std::shared_ptr<ProjectList> projects_;  // keeps project_ alive
    ServerProject& project_;
    platform::Mutex rightsLock_;  // guards the rights files of the project's tree
    // One per user of the project, in user order; each guards that user's scan-result files.
    std::vector<std::unique_ptr<platform::Mutex>> scanResultLocks_;
    UploadTempFiles uploadTemps_;
    platform::Mutex changedLock_;
    std::set<std::string> changedFolders_ GUARDED_BY(changedLock_);
    ReportedOnce linkReports_;
};

}  // namespace quillbox::server
