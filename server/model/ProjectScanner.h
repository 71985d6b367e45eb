// The working state of one project thread: what the rights scan and the project scan need and
// keep between runs. Created on the project thread and used only there; it shares the project's
// runtime (locks, sizes) with the other threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/log/LogEntry.h"
#include "platform/FileSystem.h"
#include "server/model/ProjectRuntime.h"
#include "server/model/ScanReports.h"
#include "server/model/ServerPaths.h"
#include "server/model/UserFolderRights.h"
#include "server/scan/ScanPublication.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::server {

struct FolderNode;
struct WrittenResults;

class ProjectScanner {
  public:
    // cancel: an extra stop flag of the owning thread (may be null); walks end early when it or
    // ServerStopping is set.
    ProjectScanner(LogTarget log, std::shared_ptr<ProjectRuntime> runtime, ServerPaths folders,
                   const std::atomic<bool>* cancel = nullptr);
    ~ProjectScanner();
    ProjectScanner(const ProjectScanner&) = delete;
    ProjectScanner& operator=(const ProjectScanner&) = delete;

    const LogTarget& Log() const { return log_; }
    ProjectRuntime& Runtime() const { return *runtime_; }
    ServerProject& Project() const { return runtime_->Project(); }
    const ServerPaths& Folders() const { return folders_; }

    // ServerStopping, or the owning thread was told to stop.
    bool ShouldStop() const;

    // The rights file being evaluated and the rights it gave each user (in user order).
    XmlConfigDocument rightsDocument;
    std::vector<UserFolderRights> userRights;

    // How the scans list a folder: the file system, or a test's stand-in that fails on purpose.
    using FolderLister =
        std::function<std::optional<std::vector<platform::fs::DirEntry>>(const std::string& path)>;
    FolderLister listFolder = platform::fs::ListFolder;

    // Told after every publication of the project's results (see PublishResults).
    ScanPublishedObserver onPublished;

    // The scan's warnings that name a folder or file, given once while it stays.
    ScanReports reports;

    bool rootFolderMissingReported = false;
    bool rootRightsMissingReported = false;
    std::int32_t filesInCurrentFolder = 0;
    // What the last complete walk, and the updates since, found in the tree; null before the
    // first walk.
    std::unique_ptr<FolderNode> tree;
    // What the last publication wrote, so that an update writes only what changed; null before.
    std::unique_ptr<WrittenResults> written;

  private:
    LogTarget log_;
    std::shared_ptr<ProjectRuntime> runtime_;
    ServerPaths folders_;
    const std::atomic<bool>* cancel_;
};

}  // namespace quillbox::server
