// One project's thread and the events that drive it: rights scans and project scans on
// request, until it is stopped. Start, the requests and Stop are called on the core thread.
// The thread shares the record's state through shared ownership, so a thread that misses the
// stop limit never touches freed memory: it keeps its project and events until it ends.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "common/log/LogEntry.h"
#include "platform/Event.h"
#include "server/model/ProjectRuntime.h"
#include "server/model/ServerPaths.h"
#include "server/scan/ScanPublication.h"
#include "server/watch/ProjectWatch.h"

namespace quillbox::server {

struct ProjectThreadOptions {
    ServerPaths folders;
    int stopTimeoutMs = 60000;  // how long Stop waits for the thread's answer
    int slotCount = 250;        // connection slots whose archives Stop removes
    // Called on the project thread as it begins to serve a request (true: a project scan).
    std::function<void(bool projectScan)> onRequest;
    // Called on the project thread each time the project's scan results have been published, by
    // a full walk or by an update of changed folders (see ScanPublication).
    ScanPublishedObserver onPublished;
    // The tree is watched, and what changes in it updates the results without a full walk.
    bool watchTree = true;
    ProjectWatchSettings watch;
};

class ProjectThreadRecord {
  public:
    explicit ProjectThreadRecord(ProjectThreadOptions options = {});
    ~ProjectThreadRecord();  // stops a thread that is still running
    ProjectThreadRecord(const ProjectThreadRecord&) = delete;
    ProjectThreadRecord& operator=(const ProjectThreadRecord&) = delete;

    // Logs the project's description and starts its thread; deleteEmptyFolders is handed to the
    // project. False (nothing started) without a log target, without a project, or when running.
    bool Start(LogTarget log, std::shared_ptr<ProjectRuntime> runtime, bool deleteEmptyFolders);
    // One project scan (rights scan first). Requests made while the thread is busy count once.
    void RequestScan();
    // One rights scan.
    void RequestRightsScan();
    // The results brought up to date with what clients changed (uploads, deletions): the
    // folders they named are read again, a full walk only where that cannot serve.
    void RequestUpdate();
    // Test seam: the tree's watcher reports an overflow of the system's queue.
    void SimulateWatchOverflow();
    // Asks the thread to end and waits for it up to the stop limit, removes the temporary
    // archives of the project's users and drops the project. True when the thread answered.
    bool Stop();

    bool Running() const { return shared_ != nullptr; }
    std::shared_ptr<ProjectRuntime> Runtime() const;

  private:
    struct Shared;
    static void ThreadMain(std::shared_ptr<Shared> shared);
    void RemoveTemporaryFiles(const ServerProject& project) const;

    ProjectThreadOptions options_;
    std::shared_ptr<Shared> shared_;  // the thread holds it too
    std::thread thread_;
};

}  // namespace quillbox::server
