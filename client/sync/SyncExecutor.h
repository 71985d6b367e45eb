// Carries out a synchronisation plan: the lock test of each file that a step reads, replaces or
// removes, then the step. A step that fails for its file alone is logged with the file and the
// reason and the next one follows; a lost connection ends the synchronisation, and a shutdown
// ends a phase (successfully) after the folder element being handed out. A plan with many steps
// on the server spreads each phase over further connections (lanes) beside the main one: phase 1
// ends before phase 2 begins, and every lane carries whole steps. Run on the worker thread
// holding the lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/scan/LocalChanges.h"
#include "client/sync/LocalSteps.h"
#include "client/sync/SyncDecision.h"
#include "client/sync/SyncRemote.h"
#include "client/sync/TransferLanes.h"
#include "common/log/LogEntry.h"
#include "platform/Mutex.h"

namespace quillbox::client {

// Told about every step that transfers or removes a file, just before it runs and once it ended;
// on the thread of the lane that carries it, so from several threads at once when a plan is
// spread over lanes.
class StepObserver {
  public:
    virtual ~StepObserver() = default;
    virtual void StepStarted(const SyncAction& action) = 0;
    virtual void StepEnded(const SyncAction& action, bool success) = 0;
    // Both sides changed a file, or a file met a folder of its name: file ("D\F"), its real
    // path here, and what became of both copies in a sentence that names them by real paths.
    virtual void ConflictMet(const std::string& /*file*/, const std::string& /*path*/,
                             const std::string& /*sentence*/) {}
};

// Further connections for the transfers: when a plan has more than kStepsPerLane steps on the
// server for each of them, connections - 1 lanes are opened beside the main remote.
struct SyncLanes {
    static constexpr int kMost = 16;
    static constexpr std::size_t kStepsPerLane = 2;
    int connections = 1;  // the main remote included; at most kMost
    ExtraLanes::Open open;
};

class SyncExecutor {
  public:
    SyncExecutor(SyncRemote& remote, LocalSteps& local, LogTarget log,
                 const std::atomic<bool>& shuttingDown, StepObserver* observer = nullptr,
                 SyncLanes lanes = {});

    // Phase 1, then (unless the connection was lost) phase 2. True when every step that was
    // tried succeeded and the connection held. What the steps changed on the local disk, and the
    // deletions on the server that were not tried, go into changes when given.
    bool Run(const SyncPlan& plan, LocalChanges* changes = nullptr);
    // Whether the last Run went through both phases (no lost connection, no shutdown).
    bool Completed() const { return completed_; }
    // The first step of the last Run that failed for its file, and why ("file D\\F could not
    // be ... (reason)"); empty when none did.
    std::string FirstFailure() const {
        platform::MutexLock lock(shapesMutex_);
        return firstFailure_;
    }
    // Whether the last Run's step at index of its phase (0: the server's files, 1: the client's)
    // brought the file in step on both sides; false for a step skipped, failed, only warned
    // about or never tried.
    bool Settled(int phase, std::size_t index) const {
        return index < settled_[phase].size() && settled_[phase][index] != 0;
    }

  private:
    using Outcome = TransferLanes::Outcome;
    enum class PhaseEnd { Whole, Shutdown, Lost };
    // What a lane carries a step with; each lane's own.
    struct Lane {
        SyncRemote* remote = nullptr;
        std::optional<std::string> checkedFolder;
        bool checkedInside = false;
        std::optional<std::string> preparedFolder;  // its folders were made for a download
    };
    // The further lanes, when the plan has enough steps on the server for them.
    void OpenLanes(const SyncPlan& plan, ExtraLanes& extra);
    PhaseEnd RunPhase(const TransferLanes& lanes, const std::vector<SyncAction>& actions,
                      std::vector<std::uint8_t>& settled);
    // The phase's steps on the server, in order, for a remote that sends requests ahead; only
    // those that pass the checks Carry makes before it asks the remote.
    void AnnounceSteps(const std::vector<SyncAction>& actions);
    Outcome Carry(const SyncAction& a, std::size_t index, Lane& lane);
    Outcome CarryStep(const SyncAction& a, std::size_t index, Lane& lane);
    Outcome Remote(const Lane& lane, bool ok, const std::string& pair, const char* what);
    Outcome Download(const SyncAction& a, std::size_t index, Lane& lane, bool newFile);
    // keptHere: the other copy's path in this machine's terms, when it is kept here.
    void ReportConflict(const SyncAction& a, const std::string& outcome,
                        const std::string& keptHere = {});
    void TellConflict(const std::string& pair, const std::string& path,
                      const std::string& sentence);
    // The real path of "D\F" in the local root.
    std::string RealPath(std::string_view folder, std::string_view file) const;
    // What stands where a download would put its file: a link (skipped, said once), an empty
    // folder (gives way), a folder that holds files (the step waits until after phase 2).
    // Nothing when the step can go on; missing tells that nothing stood at the name.
    std::optional<Outcome> InTheWay(const SyncAction& a, std::size_t index, Lane& lane,
                                    bool& missing);
    // A local file where the server has a folder of that name is moved aside under a conflict
    // name, so that the folder can be made.
    void MoveFileOutOfTheWay(const std::string& folder);
    // The downloads that met a folder of their file's name, once phase 2 has had its turn.
    void RunDeferred(const std::vector<SyncAction>& actions);
    // An upload that cannot go this cycle: into a folder whose place a server's file holds, or
    // of a file moved aside.
    bool WaitsForThisCycle(const SyncAction& a);
    void WarnOnce(const std::string& key, const std::string& text);
    static bool FolderStaysInside(const LocalSteps& local, Lane& lane, const std::string& folder);
    // Noted under the step's place in the phase; the phase's changes go into changes_ in the
    // phase's order, whatever the order the lanes finished in.
    void Record(std::size_t index, LocalChanges::Kind kind);
    void ApplyRecorded(const std::vector<SyncAction>& actions);
    // The deletions on the server from `from` on were not tried: the next cycle tries again.
    void KeepPendingDeletions(const std::vector<SyncAction>& actions, std::size_t from);

    SyncRemote& remote_;
    LocalSteps& local_;
    LogTarget log_;
    const std::atomic<bool>& shuttingDown_;
    StepObserver* observer_;
    SyncLanes lanesWanted_;
    LocalChanges* changes_ = nullptr;
    bool failed_ = false;
    bool completed_ = false;
    std::vector<Lane> lanes_;  // during a phase, one per lane, each used by its lane alone
    // A byte per step of each phase, each written only by the lane that carries its step.
    std::vector<std::uint8_t> settled_[2];
    std::vector<std::uint8_t>* settledNow_ = nullptr;
    mutable platform::Mutex shapesMutex_;
    std::string firstFailure_ GUARDED_BY(shapesMutex_);
    std::vector<std::size_t> deferred_ GUARDED_BY(shapesMutex_);       // into the server's files
    std::vector<std::string> deferredPaths_ GUARDED_BY(shapesMutex_);  // their "D\F" paths
    std::vector<std::string> movedAside_ GUARDED_BY(shapesMutex_);     // "D\F" of those files
    std::vector<std::string> warned_ GUARDED_BY(shapesMutex_);         // said once this run
    platform::Mutex recordMutex_;
    // Eight bytes per change: a first download records one for every file.
    std::vector<std::pair<std::uint32_t, LocalChanges::Kind>> recorded_ GUARDED_BY(recordMutex_);
};

}  // namespace quillbox::client
