#include "client/sync/SyncExecutor.h"

namespace quillbox::client {

SyncExecutor::SyncExecutor(SyncRemote& remote, LocalSteps& local, LogTarget log,
                           const std::atomic<bool>& shuttingDown, StepObserver* observer)
    : remote_(remote),
      local_(local),
      log_(std::move(log)),
      shuttingDown_(shuttingDown),
      observer_(observer) {}

bool SyncExecutor::Run(const SyncPlan& plan) {
    return RunPhase(plan.serverFiles) && RunPhase(plan.clientFiles);
}

bool SyncExecutor::RunPhase(const std::vector<SyncAction>& actions) {
    for (const SyncAction& a : actions) {
        if (a.step == SyncStep::FolderDone) {
            if (shuttingDown_.load()) {
                return true;
            }
            continue;
        }
        if (!Carry(a)) {
            return false;
        }
    }
    return true;
}

bool SyncExecutor::FolderStaysInside(const std::string& folder) {
    // The actions of one folder element follow each other: one look at the disk serves them.
    if (!checkedFolder_ || *checkedFolder_ != folder) {
        checkedFolder_ = folder;
        checkedInside_ = local_.StaysInsideRoot(folder);
    }
    return checkedInside_;
}

bool SyncExecutor::Carry(const SyncAction& a) {
    const std::string folder(a.folder);
    const std::string file(a.file);
    const std::string pair = folder + "\\" + file;
    // A name from a scan result becomes a path only once it is known to stay inside the root.
    if (a.step == SyncStep::UnsafeName || !FolderStaysInside(folder)) {
        log_.Warning("file " + pair + " cannot be used as a local path, will be skipped");
        return true;
    }
    if (local_.IsLocked(folder, file)) {
        log_.Warning("file " + pair + " is locked, will be skipped");
        return true;
    }
    const bool observed =
        observer_ != nullptr && (a.step == SyncStep::Download || a.step == SyncStep::DownloadNew ||
                                 a.step == SyncStep::Upload || a.step == SyncStep::DeleteOnServer ||
                                 a.step == SyncStep::DeleteLocally);
    if (!observed) {
        return CarryStep(a);
    }
    observer_->StepStarted(a);
    const bool ok = CarryStep(a);
    observer_->StepEnded(a, ok);
    return ok;
}

bool SyncExecutor::CarryStep(const SyncAction& a) {
    const std::string folder(a.folder);
    const std::string file(a.file);
    const std::string pair = folder + "\\" + file;
    switch (a.step) {
        case SyncStep::Nothing:
            return true;
        case SyncStep::Download:
            return remote_.DownloadFile(folder, file, a.time);
        case SyncStep::Upload:
            return remote_.UploadFile(folder, file, a.time, local_.Length(folder, file));
        case SyncStep::NoWriteAccess:
            log_.Warning("no write access on server for " + pair + ", file will not be updated");
            return true;
        case SyncStep::DeleteOnServer:
            return remote_.DeleteServerFile(folder, file);
        case SyncStep::DownloadNew:
            if (!local_.PrepareFolder(folder)) {
                log_.Error("unable to set up folder structure " + local_.Root() + "\\" + folder +
                           ", terminating sycn");
                return false;
            }
            return remote_.DownloadFile(folder, file, a.time);
        case SyncStep::DeleteLocally:
            local_.DeleteLocally(folder, file);
            return true;
        case SyncStep::FolderBlocked:
            log_.Warning("file " + pair + " cannot be sent to server, folder is blocked");
            return true;
        case SyncStep::UnsafeName:
        case SyncStep::FolderDone:
            break;
    }
    return true;
}

}  // namespace quillbox::client
