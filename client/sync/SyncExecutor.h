// Carries out a synchronisation plan in its order: each file's lock test first, then its step;
// the first failing step ends the synchronisation, and a shutdown ends a phase (successfully)
// after the folder element being worked on. Runs on the worker thread holding the lock.
#pragma once

#include <atomic>
#include <optional>
#include <string>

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

    // Phase 1, then (when it succeeded) phase 2.
    bool Run(const SyncPlan& plan);

  private:
    bool RunPhase(const std::vector<SyncAction>& actions);
    bool Carry(const SyncAction& a);
    bool CarryStep(const SyncAction& a);
    bool FolderStaysInside(const std::string& folder);

    SyncRemote& remote_;
    LocalSteps& local_;
    LogTarget log_;
    const std::atomic<bool>& shuttingDown_;
    StepObserver* observer_;
    std::optional<std::string> checkedFolder_;
    bool checkedInside_ = false;
};

}  // namespace quillbox::client
