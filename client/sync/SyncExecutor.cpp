#include "client/sync/SyncExecutor.h"

#include <algorithm>

#include "client/sync/TreeShapes.h"
#include "client/versions/LocalVersions.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "protocol/wire/TransferNames.h"

namespace quillbox::client {

namespace {

bool IsDownload(SyncStep step) {
    return step == SyncStep::Download || step == SyncStep::DownloadNew ||
           step == SyncStep::RestoreChanged || step == SyncStep::RestoreReadOnly;
}

// "D\F" as a folder path: the file's name alone in the root.
std::string PathOf(std::string_view folder, std::string_view file) {
    return folder == protocol::kRootFolderName ? std::string(file)
                                               : std::string(folder) + "\\" + std::string(file);
}

bool AtOrBelow(std::string_view folder, std::string_view top) {
    return folder == top ||
           (folder.size() > top.size() && folder.starts_with(top) && folder[top.size()] == '\\');
}

std::size_t CountServerSteps(const SyncPlan& plan) {
    std::size_t n = 0;
    for (const auto* phase : {&plan.serverFiles, &plan.clientFiles}) {
        for (const SyncAction& a : *phase) {
            n += GoesToServer(a.step) ? 1 : 0;
        }
    }
    return n;
}

}  // namespace

SyncExecutor::SyncExecutor(SyncRemote& remote, LocalSteps& local, LogTarget log,
                           const std::atomic<bool>& shuttingDown, StepObserver* observer,
                           SyncLanes lanes)
    : remote_(remote),
      local_(local),
      log_(std::move(log)),
      shuttingDown_(shuttingDown),
      observer_(observer),
      lanesWanted_(std::move(lanes)) {}

bool SyncExecutor::Run(const SyncPlan& plan, LocalChanges* changes) {
    changes_ = changes;
    failed_ = false;
    ExtraLanes extra;
    OpenLanes(plan, extra);
    const TransferLanes lanes(extra.With(remote_));
    settled_[0].clear();
    settled_[1].clear();
    {
        platform::MutexLock lock(shapesMutex_);
        deferred_.clear();
        deferredPaths_.clear();
        movedAside_.clear();
        warned_.clear();
        firstFailure_.clear();
    }
    const PhaseEnd first = RunPhase(lanes, plan.serverFiles, settled_[0]);
    const PhaseEnd second =
        first == PhaseEnd::Lost ? PhaseEnd::Lost : RunPhase(lanes, plan.clientFiles, settled_[1]);
    if (second == PhaseEnd::Whole) {
        RunDeferred(plan.serverFiles);
    }
    extra.End(!shuttingDown_.load());
    changes_ = nullptr;
    completed_ = first == PhaseEnd::Whole && second == PhaseEnd::Whole;
    return second != PhaseEnd::Lost && !failed_;
}

void SyncExecutor::OpenLanes(const SyncPlan& plan, ExtraLanes& extra) {
    const int connections = std::min(lanesWanted_.connections, SyncLanes::kMost);
    if (connections <= 1 || !lanesWanted_.open || shuttingDown_.load() ||
        CountServerSteps(plan) <=
            SyncLanes::kStepsPerLane * static_cast<std::size_t>(connections)) {
        return;
    }
    const ExtraLanes::Failed failed = extra.LogIn(connections - 1, lanesWanted_.open);
    if (failed.count > 0) {
        // The steps go over the connections there are; one that cannot log in fails nothing.
        const int rest = static_cast<int>(extra.Count()) + 1;
        log_.Warning((failed.count == 1 ? std::string("a further connection")
                                        : std::to_string(failed.count) + " further connections") +
                     " for the transfers could not log in" +
                     (failed.reason.empty() ? "" : " (" + failed.reason + ")") +
                     ", the synchronisation goes on over " + std::to_string(rest) +
                     (rest == 1 ? " connection" : " connections"));
    }
}

void SyncExecutor::AnnounceSteps(const std::vector<SyncAction>& actions) {
    using Kind = protocol::StepAhead::Kind;
    std::vector<protocol::StepAhead> steps;
    Lane checks;
    for (const SyncAction& a : actions) {
        std::optional<Kind> kind;
        switch (a.step) {
            case SyncStep::Download:
            case SyncStep::DownloadNew:
            case SyncStep::RestoreChanged:
            case SyncStep::RestoreReadOnly:
                kind = Kind::Download;
                break;
            case SyncStep::Upload:
            case SyncStep::ResendChanged:
                kind = Kind::Upload;
                break;
            case SyncStep::DeleteOnServer:
                kind = Kind::Delete;
                break;
            default:
                break;
        }
        // A deletion sent ahead cannot be taken back: only steps that Carry will not skip for
        // their name or folder are announced.
        // An upload sent ahead cannot be taken back either: not one that waits for this cycle.
        if (kind && FolderStaysInside(local_, checks, std::string(a.folder)) &&
            !(kind == Kind::Upload && WaitsForThisCycle(a))) {
            steps.push_back({*kind, std::string(a.folder), std::string(a.file), a.time});
        }
    }
    remote_.ExpectSteps(steps);
}

SyncExecutor::PhaseEnd SyncExecutor::RunPhase(const TransferLanes& lanes,
                                              const std::vector<SyncAction>& actions,
                                              std::vector<std::uint8_t>& settled) {
    if (lanes.Count() == 1) {
        AnnounceSteps(actions);
    }
    lanes_.assign(lanes.Count(), Lane{});
    settled.assign(actions.size(), 0);
    settledNow_ = &settled;
    const TransferLanes::End end = lanes.Run(
        actions.size(),
        [&](std::size_t i, std::size_t lane, SyncRemote& remote) {
            Lane& own = lanes_[lane];
            own.remote = &remote;
            return actions[i].step == SyncStep::FolderDone ? Outcome::Done
                                                           : Carry(actions[i], i, own);
        },
        // A shutdown ends the phase where a folder element ends.
        [&](std::size_t i) {
            return actions[i].step == SyncStep::FolderDone && shuttingDown_.load();
        });
    lanes_.clear();
    settledNow_ = nullptr;
    if (lanes.Count() == 1) {
        remote_.ExpectSteps({});
    }
    failed_ = failed_ || end.failed;
    ApplyRecorded(actions);
    if (end.lost || end.stopped) {
        KeepPendingDeletions(actions, end.started);
    }
    return end.lost ? PhaseEnd::Lost : end.stopped ? PhaseEnd::Shutdown : PhaseEnd::Whole;
}

void SyncExecutor::KeepPendingDeletions(const std::vector<SyncAction>& actions, std::size_t from) {
    // The file stays missing here but remains in the local result with the time it had, so
    // that the next cycle sees the same local deletion and tries it again.
    for (std::size_t i = from; i < actions.size(); ++i) {
        if (actions[i].step == SyncStep::DeleteOnServer && changes_ != nullptr) {
            changes_->Record(actions[i].folder, actions[i].file, LocalChanges::Kind::Added,
                             actions[i].time);
        }
    }
}

void SyncExecutor::Record(std::size_t index, LocalChanges::Kind kind) {
    platform::MutexLock lock(recordMutex_);
    recorded_.emplace_back(static_cast<std::uint32_t>(index), kind);
}

void SyncExecutor::ApplyRecorded(const std::vector<SyncAction>& actions) {
    platform::MutexLock lock(recordMutex_);
    std::sort(recorded_.begin(), recorded_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    if (changes_ != nullptr) {
        for (const auto& [index, kind] : recorded_) {
            const SyncAction& a = actions[index];
            changes_->Record(a.folder, a.file, kind, a.time);
        }
    }
    recorded_.clear();
}

bool SyncExecutor::FolderStaysInside(const LocalSteps& local, Lane& lane,
                                     const std::string& folder) {
    // The actions of one folder element follow each other: one look at the disk serves them.
    if (!lane.checkedFolder || *lane.checkedFolder != folder) {
        lane.checkedFolder = folder;
        lane.checkedInside = local.StaysInsideRoot(folder);
    }
    return lane.checkedInside;
}

SyncExecutor::Outcome SyncExecutor::Remote(const Lane& lane, bool ok, const std::string& pair,
                                           const char* what) {
    if (ok) {
        return Outcome::Done;
    }
    if (lane.remote->ConnectionLost()) {
        return Outcome::Lost;
    }
    std::string reason = lane.remote->LastFailure();
    if (reason.empty()) {
        reason = "the server refused it";
    }
    const std::string failure = "file " + pair + " could not be " + what + " (" + reason + ")";
    log_.Warning(failure + ", the synchronisation goes on with the next file");
    {
        platform::MutexLock lock(shapesMutex_);
        if (firstFailure_.empty()) {
            firstFailure_ = failure;
        }
    }
    return Outcome::Failed;
}

// Both sides changed the file since the last synchronisation: the newer copy won as always, and
// the user learns where the other one went.
void SyncExecutor::ReportConflict(const SyncAction& a, const std::string& outcome,
                                  const std::string& keptHere) {
    const std::string pair = std::string(a.folder) + "\\" + std::string(a.file);
    const std::string text = "conflict: file " + pair +
                             " was changed here and on the server since the last "
                             "synchronisation; " +
                             outcome;
    log_.LogUser(text);
    log_.Warning(text);
    const std::string real = RealPath(a.folder, a.file);
    std::string sentence = real + " was changed here and on the server; " + outcome;
    if (!keptHere.empty()) {
        sentence = real +
                   " was changed here and on the server; the server's newer copy "
                   "replaced it, and the local copy is kept as " +
                   keptHere;
    }
    TellConflict(pair, real, sentence + ".");
}

void SyncExecutor::TellConflict(const std::string& pair, const std::string& path,
                                const std::string& sentence) {
    if (observer_ != nullptr) {
        observer_->ConflictMet(pair, path, sentence);
    }
}

std::string SyncExecutor::RealPath(std::string_view folder, std::string_view file) const {
    return platform::AbsoluteFrom(platform::CurrentDirectory(),
                                  protocol::ProjectFilePath(local_.Root(), folder, file));
}

SyncExecutor::Outcome SyncExecutor::Download(const SyncAction& a, std::size_t index, Lane& lane,
                                             bool newFile) {
    const std::string folder(a.folder);
    const std::string file(a.file);
    const std::string pair = folder + "\\" + file;
    // The files of a folder follow each other: once its folders are there, they serve them all
    // (one replaced since is refused by the download's own walk).
    if (newFile && lane.preparedFolder != folder) {
        MoveFileOutOfTheWay(folder);
        if (!local_.PrepareFolder(folder)) {
            log_.Error("unable to set up folder structure " + local_.Root() + "\\" + folder +
                       ", terminating sycn");
            return Outcome::Failed;
        }
        lane.preparedFolder = folder;
    }
    const Outcome o =
        Remote(lane, lane.remote->DownloadFile(folder, file, a.time), pair, "downloaded");
    if (o == Outcome::Done && a.older) {
        log_.Info("file " + pair +
                  " was changed on server only since the last synchronisation; its copy "
                  "replaced the local one although its time is older");
    }
    if (o == Outcome::Done) {
        Record(index, newFile ? LocalChanges::Kind::Added : LocalChanges::Kind::Time);
        if (a.conflict) {
            const LocalVersions* versions = local_.Versions();
            const std::string kept =
                versions != nullptr ? versions->LastKept(folder, file) : std::string();
            ReportConflict(a,
                           !kept.empty() ? "the server's newer copy replaced the local one, which "
                                           "is kept as " +
                                               kept
                                         : "the server's newer copy replaced the local one",
                           kept.empty() ? std::string()
                                        : platform::AbsoluteFrom(platform::CurrentDirectory(),
                                                                 platform::ToNativePath(kept)));
        }
    }
    return o;
}

SyncExecutor::Outcome SyncExecutor::Carry(const SyncAction& a, std::size_t index, Lane& lane) {
    const std::string folder(a.folder);
    const std::string file(a.file);
    const std::string pair = folder + "\\" + file;
    // A name from a scan result becomes a path only once it is known to stay inside the root.
    if (a.step == SyncStep::UnsafeName || !FolderStaysInside(local_, lane, folder)) {
        log_.Warning("file " + pair + " cannot be used as a local path, will be skipped");
        return Outcome::Done;
    }
    bool missing = false;
    if (IsDownload(a.step)) {
        if (auto o = InTheWay(a, index, lane, missing)) {
            return *o;
        }
    }
    if (a.step == SyncStep::DeleteOnServer && TreeShapes(local_).IsLink(folder, file)) {
        // A file that became a link here was not deleted: links just do not travel.
        WarnOnce(pair, "file " + pair +
                           " is a symbolic link here; links are neither followed nor replaced, "
                           "the server's file is not deleted");
        return Outcome::Done;
    }
    if ((a.step == SyncStep::Upload || a.step == SyncStep::ResendChanged) && WaitsForThisCycle(a)) {
        return Outcome::Done;
    }
    // Only a file that a step will read, replace or remove is opened for the lock test; a name
    // with nothing at it a moment ago holds nothing to lock.
    if (TouchesLocalFile(a.step) && !missing && local_.IsLocked(folder, file)) {
        log_.Warning("file " + pair + " is locked, will be skipped");
        return Outcome::Done;
    }
    // Steps that transfer or remove a file are told to the observer.
    const bool observed =
        observer_ != nullptr && (TouchesLocalFile(a.step) || a.step == SyncStep::DeleteOnServer);
    if (observed) {
        observer_->StepStarted(a);
    }
    const Outcome o = CarryStep(a, index, lane);
    if (o == Outcome::Done && (GoesToServer(a.step) || a.step == SyncStep::DeleteLocally)) {
        (*settledNow_)[index] = 1;
    }
    if (o == Outcome::Lost && a.step == SyncStep::DeleteOnServer) {
        // Whether the server carried it out is unknown: the next cycle tries again.
        Record(index, LocalChanges::Kind::Added);
    }
    if (observed) {
        observer_->StepEnded(a, o == Outcome::Done);
    }
    return o;
}

SyncExecutor::Outcome SyncExecutor::CarryStep(const SyncAction& a, std::size_t index, Lane& lane) {
    const std::string folder(a.folder);
    const std::string file(a.file);
    const std::string pair = folder + "\\" + file;
    switch (a.step) {
        case SyncStep::Download:
            return Download(a, index, lane, false);
        case SyncStep::DownloadNew:
            return Download(a, index, lane, true);
        case SyncStep::RestoreChanged:
            log_.Warning("file " + pair +
                         " was deleted locally but changed on server, it is downloaded again");
            return Download(a, index, lane, true);
        case SyncStep::RestoreReadOnly:
            log_.Warning("no write access on server for " + pair +
                         ", file will not be deleted on server and is downloaded again");
            return Download(a, index, lane, true);
        case SyncStep::ResendChanged:
            log_.Warning("file " + pair +
                         " was deleted on server but changed locally, it is sent to server again");
            [[fallthrough]];
        case SyncStep::Upload: {
            const Outcome o = Remote(
                lane, lane.remote->UploadFile(folder, file, a.time, local_.Length(folder, file)),
                pair, "sent to server");
            if (o == Outcome::Done && a.older) {
                log_.Info("file " + pair +
                          " was changed here only since the last synchronisation; it was sent "
                          "although its time is older than the server's");
            }
            if (o == Outcome::Done && a.conflict) {
                ReportConflict(a,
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
            return Remote(lane, lane.remote->DeleteServerFile(folder, file), pair,
                          "deleted on server");
        case SyncStep::DeleteLocally:
            if (!local_.DeleteLocally(folder, file)) {
                return Outcome::Failed;  // the file stays; the reason is logged
            }
            Record(index, LocalChanges::Kind::Removed);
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

namespace quillbox::client {

void SyncExecutor::WarnOnce(const std::string& key, const std::string& text) {
    {
        platform::MutexLock lock(shapesMutex_);
        if (std::find(warned_.begin(), warned_.end(), key) != warned_.end()) {
            return;
        }
        warned_.push_back(key);
    }
    log_.Warning(text);
}

std::optional<SyncExecutor::Outcome> SyncExecutor::InTheWay(const SyncAction& a, std::size_t index,
                                                            Lane& lane, bool& missing) {
    const std::string folder(a.folder);
    const std::string file(a.file);
    const std::string pair = folder + "\\" + file;
    const TreeShapes shapes(local_);
    const platform::fs::Shape shape = shapes.ShapeOf(folder, file);
    missing = shape == platform::fs::Shape::Missing;
    if (shape == platform::fs::Shape::Link) {
        WarnOnce(pair, "file " + pair +
                           " is a symbolic link here; links are neither followed nor replaced, "
                           "the server's file is not downloaded");
        return Outcome::Done;
    }
    if (shape != platform::fs::Shape::Folder) {
        return std::nullopt;
    }
    if (shapes.RemoveEmptyFolder(folder, file)) {
        lane.preparedFolder.reset();  // it may have been one of them
        log_.Info("the empty local folder " + pair + " gave way to the server's file of its name");
        return std::nullopt;
    }
    // It may empty itself in phase 2 (the server deleted what it held): decided after that.
    platform::MutexLock lock(shapesMutex_);
    deferred_.push_back(index);
    deferredPaths_.push_back(PathOf(a.folder, a.file));
    return Outcome::Done;
}

bool SyncExecutor::WaitsForThisCycle(const SyncAction& a) {
    platform::MutexLock lock(shapesMutex_);
    const std::string path = PathOf(a.folder, a.file);
    if (std::find(movedAside_.begin(), movedAside_.end(), path) != movedAside_.end()) {
        return true;
    }
    for (const std::string& top : deferredPaths_) {
        if (AtOrBelow(a.folder, top)) {
            return true;
        }
    }
    return false;
}

void SyncExecutor::MoveFileOutOfTheWay(const std::string& folder) {
    platform::MutexLock lock(shapesMutex_);
    const TreeShapes shapes(local_);
    const auto way = shapes.FileInTheWay(folder);
    if (!way) {
        return;
    }
    const auto& [parent, name] = *way;
    const std::string aside = shapes.ConflictName(parent, name);
    if (!shapes.Rename(parent, name, aside)) {
        return;  // the folder cannot be made: the step fails and says so
    }
    movedAside_.push_back(PathOf(parent, name));
    const std::string text = "conflict: the server has a folder " + PathOf(parent, name) +
                             " where a local file of that name was; the file is kept as " + parent +
                             "\\" + aside + " and goes to the server under that name";
    log_.LogUser(text);
    log_.Warning(text);
    TellConflict(PathOf(parent, name), RealPath(parent, name),
                 "the server has a folder " + RealPath(parent, name) +
                     " where a local file of that name was; the file is kept as " +
                     RealPath(parent, aside) + " and goes to the server under that name.");
}

void SyncExecutor::RunDeferred(const std::vector<SyncAction>& actions) {
    std::vector<std::size_t> deferred;
    {
        platform::MutexLock lock(shapesMutex_);
        deferred.swap(deferred_);
    }
    Lane lane;
    lane.remote = &remote_;
    std::vector<std::uint8_t>& settled = settled_[0];
    for (std::size_t index : deferred) {
        if (shuttingDown_.load()) {
            return;
        }
        const SyncAction& a = actions[index];
        const std::string folder(a.folder);
        const std::string file(a.file);
        const std::string pair = folder + "\\" + file;
        const TreeShapes shapes(local_);
        Outcome o = Outcome::Done;
        if (shapes.RemoveEmptyFolder(folder, file)) {
            log_.Info("the empty local folder " + pair +
                      " gave way to the server's file of its name");
            o = CarryStep(a, index, lane);
            if (o == Outcome::Done) {
                settled[index] = 1;
            }
        } else if (!a.write) {
            log_.Warning("file " + pair +
                         " is not downloaded: a local folder of that name holds files, and the "
                         "server's folder is read-only");
        } else {
            // Both are kept: the server's file comes here under a conflict name and leaves the
            // server (into its versions), so the folder can go there next.
            const std::string name = shapes.ConflictName(folder, file);
            o = Remote(lane, remote_.DownloadFileAs(folder, file, a.time, name), pair,
                       "downloaded under a conflict name");
            if (o == Outcome::Done) {
                o = Remote(lane, remote_.DeleteServerFile(folder, file), pair,
                           "deleted on server after its conflict copy");
                const std::string text =
                    "conflict: file " + pair +
                    " on the server and a local folder of that name that holds files; the "
                    "server's file is kept here as " +
                    folder + "\\" + name + " and goes to the server under that name";
                log_.LogUser(text);
                log_.Warning(text);
                TellConflict(pair, RealPath(folder, file),
                             "the server's file " + folder + "\\" + file +
                                 " met a local folder of that name that holds files; the "
                                 "server's file is kept as " +
                                 RealPath(folder, name) +
                                 " and goes to the server under that name.");
                if (o == Outcome::Done) {
                    settled[index] = 1;
                }
            }
        }
        if (o == Outcome::Lost) {
            failed_ = true;
            return;
        }
        failed_ = failed_ || o == Outcome::Failed;
    }
    ApplyRecorded(actions);
}

}  // namespace quillbox::client
