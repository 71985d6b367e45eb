#include "client/sync/SyncExecutor.h"

#include "client/versions/LocalVersions.h"

namespace quillbox::client {

SyncExecutor::SyncExecutor(SyncRemote& remote, LocalSteps& local, LogTarget log,
                           const std::atomic<bool>& shuttingDown, StepObserver* observer)
    : remote_(remote),
      local_(local),
      log_(std::move(log)),
      shuttingDown_(shuttingDown),
      observer_(observer) {}

bool SyncExecutor::Run(const SyncPlan& plan, LocalChanges* changes) {
    changes_ = changes;
    failed_ = false;
    const PhaseEnd first = RunPhase(plan.serverFiles);
    const PhaseEnd second = first == PhaseEnd::Lost ? PhaseEnd::Lost : RunPhase(plan.clientFiles);
    changes_ = nullptr;
    completed_ = first == PhaseEnd::Whole && second == PhaseEnd::Whole;
    return second != PhaseEnd::Lost && !failed_;
}

SyncExecutor::PhaseEnd SyncExecutor::RunPhase(const std::vector<SyncAction>& actions) {
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const SyncAction& a = actions[i];
        if (a.step == SyncStep::FolderDone) {
            if (shuttingDown_.load()) {
                KeepPendingDeletions(actions, i);
                return PhaseEnd::Shutdown;
            }
            continue;
        }
        switch (Carry(a)) {
            case Outcome::Done:
                break;
            case Outcome::Failed:
                failed_ = true;
                break;
            case Outcome::Lost:
                KeepPendingDeletions(actions, i);
                return PhaseEnd::Lost;
        }
    }
    return PhaseEnd::Whole;
}

void SyncExecutor::KeepPendingDeletions(const std::vector<SyncAction>& actions, std::size_t from) {
    // The file stays missing here but remains in the local result with the time it had, so
    // that the next cycle sees the same local deletion and tries it again.
    for (std::size_t i = from; i < actions.size(); ++i) {
        if (actions[i].step == SyncStep::DeleteOnServer) {
            Record(actions[i], LocalChanges::Kind::Added);
        }
    }
}

void SyncExecutor::Record(const SyncAction& a, LocalChanges::Kind kind) {
    if (changes_ != nullptr) {
        changes_->Record(a.folder, a.file, kind, a.time);
    }
}

bool SyncExecutor::FolderStaysInside(const std::string& folder) {
    // The actions of one folder element follow each other: one look at the disk serves them.
    if (!checkedFolder_ || *checkedFolder_ != folder) {
        checkedFolder_ = folder;
        checkedInside_ = local_.StaysInsideRoot(folder);
    }
    return checkedInside_;
}

SyncExecutor::Outcome SyncExecutor::Remote(bool ok, const std::string& pair, const char* what) {
    if (ok) {
        return Outcome::Done;
    }
    if (remote_.ConnectionLost()) {
        return Outcome::Lost;
    }
    std::string reason = remote_.LastFailure();
    if (reason.empty()) {
        reason = "the server refused it";
    }
    log_.Warning("file " + pair + " could not be " + what + " (" + reason +
                 "), the synchronisation goes on with the next file");
    return Outcome::Failed;
}

// Both sides changed the file since the last synchronisation: the newer copy won as always, and
// the user learns where the other one went.
void SyncExecutor::ReportConflict(const std::string& pair, const std::string& outcome) {
    const std::string text = "conflict: file " + pair +
                             " was changed here and on the server since the last "
                             "synchronisation; " +
                             outcome;
    log_.LogUser(text);
    log_.Warning(text);
}

SyncExecutor::Outcome SyncExecutor::Download(const SyncAction& a, bool newFile) {
    const std::string folder(a.folder);
    const std::string file(a.file);
    const std::string pair = folder + "\\" + file;
    if (newFile && !local_.PrepareFolder(folder)) {
        log_.Error("unable to set up folder structure " + local_.Root() + "\\" + folder +
                   ", terminating sycn");
        return Outcome::Failed;
    }
    const Outcome o = Remote(remote_.DownloadFile(folder, file, a.time), pair, "downloaded");
    if (o == Outcome::Done) {
        Record(a, newFile ? LocalChanges::Kind::Added : LocalChanges::Kind::Time);
        if (a.conflict) {
            const LocalVersions* versions = local_.Versions();
            ReportConflict(pair, versions != nullptr && !versions->LastKept().empty()
                                     ? "the server's newer copy replaced the local one, which "
                                       "is kept as " +
                                           versions->LastKept()
                                     : "the server's newer copy replaced the local one");
        }
    }
    return o;
}

SyncExecutor::Outcome SyncExecutor::Carry(const SyncAction& a) {
    const std::string folder(a.folder);
    const std::string file(a.file);
    const std::string pair = folder + "\\" + file;
    // A name from a scan result becomes a path only once it is known to stay inside the root.
    if (a.step == SyncStep::UnsafeName || !FolderStaysInside(folder)) {
        log_.Warning("file " + pair + " cannot be used as a local path, will be skipped");
        return Outcome::Done;
    }
    // Only a file that a step will read, replace or remove is opened for the lock test.
    if (TouchesLocalFile(a.step) && local_.IsLocked(folder, file)) {
        log_.Warning("file " + pair + " is locked, will be skipped");
        return Outcome::Done;
    }
    // Steps that transfer or remove a file are told to the observer.
    const bool observed =
        observer_ != nullptr && (TouchesLocalFile(a.step) || a.step == SyncStep::DeleteOnServer);
    if (!observed) {
        return CarryStep(a);
    }
    observer_->StepStarted(a);
    const Outcome o = CarryStep(a);
    observer_->StepEnded(a, o == Outcome::Done);
    return o;
}

SyncExecutor::Outcome SyncExecutor::CarryStep(const SyncAction& a) {
    const std::string folder(a.folder);
    const std::string file(a.file);
    const std::string pair = folder + "\\" + file;
    switch (a.step) {
        case SyncStep::Download:
            return Download(a, false);
        case SyncStep::DownloadNew:
            return Download(a, true);
        case SyncStep::RestoreChanged:
            log_.Warning("file " + pair +
                         " was deleted locally but changed on server, it is downloaded again");
            return Download(a, true);
        case SyncStep::RestoreReadOnly:
            log_.Warning("no write access on server for " + pair +
                         ", file will not be deleted on server and is downloaded again");
            return Download(a, true);
        case SyncStep::ResendChanged:
            log_.Warning("file " + pair +
                         " was deleted on server but changed locally, it is sent to server again");
            [[fallthrough]];
        case SyncStep::Upload: {
            const Outcome o =
                Remote(remote_.UploadFile(folder, file, a.time, local_.Length(folder, file)), pair,
                       "sent to server");
            if (o == Outcome::Done && a.conflict) {
                ReportConflict(pair,
                               "the newer local copy was sent; the server keeps its older copy "
                               "in its versions folder");
            }
            return o;
        }
        case SyncStep::NoWriteAccess:
            log_.Warning("no write access on server for " + pair + ", file will not be updated");
            return Outcome::Done;
        case SyncStep::NoWriteAccessNew:
            log_.Warning("no write access on server for " + pair +
                         ", file will not be sent to server");
            return Outcome::Done;
        case SyncStep::DeleteOnServer:
            return Remote(remote_.DeleteServerFile(folder, file), pair, "deleted on server");
        case SyncStep::DeleteLocally:
            if (!local_.DeleteLocally(folder, file)) {
                return Outcome::Failed;  // the file stays; the reason is logged
            }
            Record(a, LocalChanges::Kind::Removed);
            return Outcome::Done;
        case SyncStep::FolderBlocked:
            log_.Warning("file " + pair + " cannot be sent to server, folder is blocked");
            return Outcome::Done;
        case SyncStep::UnsafeName:
        case SyncStep::FolderDone:
            break;
    }
    return Outcome::Done;
}

}  // namespace quillbox::client
