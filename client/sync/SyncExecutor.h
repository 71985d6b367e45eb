// Carries out a synchronisation plan in its order: the lock test of each file that a step reads,
// replaces or removes, then the step. A step that fails for its file alone is logged with the
// file and the reason and the next one follows; a lost connection ends the synchronisation, and
// a shutdown ends a phase (successfully) after the folder element being worked on. Runs on the
// worker thread holding the lock.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "client/scan/LocalChanges.h"
#include "client/sync/LocalSteps.h"
#include "client/sync/SyncDecision.h"
#include "client/sync/SyncRemote.h"
#include "common/log/LogEntry.h"

namespace quillbox::client {

// Told about every step that transfers or removes a file, just before it runs and once it ended;
// on the executor's thread.
class StepObserver {
  public:
    virtual ~StepObserver() = default;
    virtual void StepStarted(const SyncAction& action) = 0;
    virtual void StepEnded(const SyncAction& action, bool success) = 0;
};

class SyncExecutor {
  public:
    SyncExecutor(SyncRemote& remote, LocalSteps& local, LogTarget log,
                 const std::atomic<bool>& shuttingDown, StepObserver* observer = nullptr);

    // Phase 1, then (unless the connection was lost) phase 2. True when every step that was
    // tried succeeded and the connection held. What the steps changed on the local disk, and the
    // deletions on the server that were not tried, go into changes when given.
    bool Run(const SyncPlan& plan, LocalChanges* changes = nullptr);
    // Whether the last Run went through both phases (no lost connection, no shutdown).
    bool Completed() const { return completed_; }

  private:
    enum class Outcome { Done, Failed, Lost };
    enum class PhaseEnd { Whole, Shutdown, Lost };
    PhaseEnd RunPhase(const std::vector<SyncAction>& actions);
    Outcome Carry(const SyncAction& a);
    Outcome CarryStep(const SyncAction& a);
    Outcome Remote(bool ok, const std::string& pair, const char* what);
    Outcome Download(const SyncAction& a, bool newFile);
    void ReportConflict(const std::string& pair, const std::string& outcome);
    bool FolderStaysInside(const std::string& folder);
    void Record(const SyncAction& a, LocalChanges::Kind kind);
    // The deletions on the server from `from` on were not tried: the next cycle tries again.
    void KeepPendingDeletions(const std::vector<SyncAction>& actions, std::size_t from);

    SyncRemote& remote_;
    LocalSteps& local_;
    LogTarget log_;
    const std::atomic<bool>& shuttingDown_;
    StepObserver* observer_;
    LocalChanges* changes_ = nullptr;
    bool failed_ = false;
    bool completed_ = false;
    std::optional<std::string> checkedFolder_;
    bool checkedInside_ = false;
};

}  // namespace quillbox::client
