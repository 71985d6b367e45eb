// One project's worker: a thread that waits for a trigger or the stop request and runs one
// synchronisation cycle per trigger (the root's marker checked, local scan, then under the
// process-wide lock: log in, fetch the server's result, DoSync with the plan held against the
// deletion guard and its transfers spread over further connections when there are many, a
// pending password change, log out); or, for a preview, the same up to the
// plan, which is printed instead of carried out. Start, Trigger and Stop
// belong to the core thread; the cycle runs on the worker's thread (tests may call it
// directly). The project entry, the lock and the shutdown flag must outlive the worker.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "client/ClientFolders.h"
#include "client/ClientProject.h"
#include "client/CycleObserver.h"
#include "client/RootMarker.h"
#include "client/scan/LazyScanResult.h"
#include "client/scan/LocalScan.h"
#include "client/sync/SentSteps.h"
#include "client/sync/SyncDecision.h"
#include "client/sync/SyncLock.h"
#include "client/versions/LocalVersions.h"
#include "common/log/LogEntry.h"
#include "platform/Event.h"

namespace quillbox::protocol {
class ClientSession;
class SessionReporter;
}  // namespace quillbox::protocol

namespace quillbox::client {

class LaneRemote;
class SyncExecutor;
class SyncRemote;

struct ProjectWorkerSettings {
    ClientFolders folders;
    SyncLock::Timing lockTiming;
    int stopWaitMs = 60000;             // how long Stop waits for the thread's answer
    CycleObserver* observer = nullptr;  // told how each cycle goes; must outlive the worker
    // What changed in the tree since the last scan (the change trigger's knowledge), called
    // on the worker's thread as a scan starts; none: every scan walks in full.
    std::function<LocalTreeChanges()> takeChanges;
    // What the server's side replaces or deletes here is kept in the project's versions folder.
    bool keepVersions = false;
    VersionStore::Limits versionLimits;
    // The most files a cycle may delete on either side (MaxDeletionsPerCycle: a number, or a
    // percentage of a side's files); empty: no limit. allowDeletions lifts it for this run.
    std::string maxDeletionsPerCycle;
    bool allowDeletions = false;
    // Preview: every cycle prints its plan through printPlan and changes nothing on either side
    // (no transfer, no deletion, no result file of Config rotated; its own files go into
    // folders.temp, which should be a folder of this run alone).
    bool dryRun = false;
    std::function<void(const std::string& text)> printPlan;
    // Connections to the server a cycle's transfers may use, the project's session included
    // (TransferConnections); 1: the project's session alone.
    int transferConnections = 1;
    // Where the further connections report (none: nowhere); called on the worker's thread.
    std::function<std::unique_ptr<protocol::SessionReporter>()> laneReporter;
    // A refusal the user must act on (a root without its marker, a plan above the deletion
    // guard), told once as a short text for a balloon; on the worker's thread.
    std::function<void(const std::string& text)> notice;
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
    // lanes: opens a further connection for the transfers (none: the remote alone).
    bool DoSync(SyncRemote& remote, const std::function<std::unique_ptr<LaneRemote>()>& lanes = {});
    bool RunLocalScan() {
        const LocalTreeChanges changes =
            settings_.takeChanges ? settings_.takeChanges() : LocalTreeChanges::All();
        return scan_ && scan_->Run(&changes);
    }

  private:
    // The results a plan was decided over (the plan holds views into them) and the plan.
    struct Decided {
        ScanResultIndex server;
        ScanResultIndex readClient;  // the local result, when the scan holds none in memory
        const ScanResultIndex* client = nullptr;
        // The scan with only the names the connection carries, when it listed more.
        std::optional<ScanResultIndex> narrowedClient;
        // C', read when first needed: by the decision, or for the steps that did not settle.
        std::unique_ptr<LazyScanResult> clientBefore;
        // The listing with the server steps it does not show yet, when there are such; the plan
        // then holds views into it.
        std::optional<ScanResultIndex> caughtUp;
        std::vector<SentStep> stillPending;
        SyncPlan plan;
    };

    void ThreadMain();
    // The names the next connection is expected to carry: UTF-8 over the own protocol unless
    // its server did not grant them last time.
    protocol::NameRule ExpectedNames() const;
    // Logs the cycle's outcome (a failure with why and what happens next) and tells the
    // observer and onCycleDone; returns ok.
    bool EndCycle(bool ok);
    // The first reason of the cycle's failure is the one told.
    // told: the user has had a balloon about it already.
    void Failed(const std::string& reason, bool told = false);
    void FailedAt(const protocol::ClientSession& session, const std::string& what);
    // Loads S from folders (and C, when the scan holds none) and decides over them and the
    // results before; false, with its Warning, when S or C cannot be read.
    bool Decide(const ClientFolders& folders, LocalScan* scan, Decided& decided);
    // Keeps the server steps of this cycle (and the earlier ones the listing does not show
    // yet) for the next one.
    void RememberSentSteps(const Decided& decided, const SyncExecutor& executor);
    // The deletion guard: false, with an Error saying how many deletions and how to allow them,
    // when the plan deletes more than MaxDeletionsPerCycle allows and this run does not allow it.
    bool DeletionsAllowed(const Decided& decided);
    // The preview cycle: the scan and the server's result into copies in folders.temp, the plan
    // decided over them and the results of Config, printed, the copies removed.
    bool PreviewCycle();
    bool PreviewPart(protocol::ClientSession& session, const ClientFolders& folders,
                     LocalScan& scan);
    // Server_%s.xml becomes ".old" and Temp\transfer.dat takes its name; true when it moved.
    bool StoreServerResult(const ClientFolders& folders);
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
    std::unique_ptr<LocalScan> scan_;  // none without a project
    // The names the cycle's connection carries, from its log-in on; and what the server granted
    // at the last log-in.
    std::optional<protocol::NameRule> names_;
    std::optional<protocol::NameRule> serverNames_;
    bool syncCompleted_ = false;               // the last DoSync went through both phases
    bool localWritten_ = false;                // the cycle's synchronisation wrote the local result
    std::unique_ptr<LocalVersions> versions_;  // during a cycle's steps, when versions are kept
    int lastSweepDay_ = -1;                    // day of month of the last sweep of the versions
    std::unique_ptr<RootMarker> marker_;       // none without a project
    std::string lastRefusal_;  // the deletion guard's last refusal, logged once while it stays
    std::string failure_;      // why the cycle under way failed, first cause first
    bool failureTold_ = false;
    std::string lastNotice_;  // the last cycle failure told in a balloon, told once while it stays

    platform::Event stopRequest_;
    platform::Event stopAnswer_;
    platform::Event trigger_;
    std::thread thread_;
};

}  // namespace quillbox::client
