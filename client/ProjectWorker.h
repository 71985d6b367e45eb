// One project's worker: a thread that waits for a trigger or the stop request and runs one
// synchronisation cycle per trigger (local scan, then under the process-wide lock: log in, fetch
// the server's result, DoSync, a pending password change, log out). Start, Trigger and Stop
// belong to the core thread; the cycle runs on the worker's thread (tests may call it
// directly). The project entry, the lock and the shutdown flag must outlive the worker.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "client/ClientFolders.h"
#include "client/ClientProject.h"
#include "client/CycleObserver.h"
#include "client/scan/LocalScan.h"
#include "client/sync/SyncLock.h"
#include "client/versions/LocalVersions.h"
#include "common/log/LogEntry.h"
#include "platform/Event.h"

namespace quillbox::protocol {
class ClientSession;
}

namespace quillbox::client {

class SyncRemote;

struct ProjectWorkerSettings {
    ClientFolders folders;
    SyncLock::Timing lockTiming;
    int stopWaitMs = 60000;             // how long Stop waits for the thread's answer
    CycleObserver* observer = nullptr;  // told how each cycle goes; must outlive the worker
    // What the server's side replaces or deletes here is kept in the project's versions folder.
    bool keepVersions = false;
    VersionStore::Limits versionLimits;
};

class ProjectWorker {
  public:
    // Called on the worker's thread at the end of every cycle with its result.
    using CycleDone = std::function<void(bool success)>;

    ProjectWorker(ClientProject* project, LogTarget log, SyncLock& lock,
                  const std::atomic<bool>& shuttingDown, ProjectWorkerSettings settings = {},
                  CycleDone onCycleDone = {});
    ~ProjectWorker();  // Stop()
    ProjectWorker(const ProjectWorker&) = delete;
    ProjectWorker& operator=(const ProjectWorker&) = delete;

    // False (and no thread) without a log target or a project.
    bool Start();
    void Trigger();
    // Stop request, the answer awaited up to stopWaitMs, the thread joined, then the project's
    // temporary files removed. Nothing happens when the thread never started.
    void Stop();
    bool IsRunning() const { return thread_.joinable(); }

    // The cycle and its parts, on the calling thread.
    bool RunCycle();
    bool SyncPart(protocol::ClientSession& session);
    bool DoSync(SyncRemote& remote);
    bool RunLocalScan() { return scan_ && scan_->Run(); }

  private:
    void ThreadMain();
    // Server_%s.xml becomes ".old" and Temp\transfer.dat takes its name; true when it moved.
    bool StoreServerResult();
    // current + ".old" takes the place of current again.
    static void RestoreResult(const std::string& current);
    // The project's versions, swept at the first cycle and at the first one of each day.
    VersionStore Versions() const;
    void SweepVersionsDaily();

    ClientProject* project_;
    LogTarget log_;
    SyncLock& lock_;
    const std::atomic<bool>& shuttingDown_;
    ProjectWorkerSettings settings_;
    CycleDone onCycleDone_;
    std::unique_ptr<LocalScan> scan_;          // none without a project
    bool syncCompleted_ = false;               // the last DoSync went through both phases
    bool localWritten_ = false;                // the cycle's synchronisation wrote the local result
    std::unique_ptr<LocalVersions> versions_;  // during a cycle's steps, when versions are kept
    int lastSweepDay_ = -1;                    // day of month of the last sweep of the versions

    platform::Event stopRequest_;
    platform::Event stopAnswer_;
    platform::Event trigger_;
    std::thread thread_;
};

}  // namespace quillbox::client
