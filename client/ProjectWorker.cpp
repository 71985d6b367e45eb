#include "client/ProjectWorker.h"

#include <array>
#include <set>
#include <utility>

#include "client/LaneSession.h"
#include "client/scan/LazyScanResult.h"
#include "client/scan/LocalChanges.h"
#include "client/scan/LocalResultWriter.h"
#include "client/scan/ScanResultIndex.h"
#include "client/scan/StoredNames.h"
#include "client/sync/AskedFiles.h"
#include "client/sync/LocalSteps.h"
#include "client/sync/SyncBaseline.h"
#include "client/sync/SyncDecision.h"
#include "client/sync/SyncExecutor.h"
#include "client/sync/SyncRemote.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"
#include "platform/SystemError.h"
#include "protocol/ClientSession.h"

namespace quillbox::client {

ProjectWorker::ProjectWorker(ClientProject* project, LogTarget log, SyncLock& lock,
                             const std::atomic<bool>& shuttingDown, ProjectWorkerSettings settings,
                             CycleDone onCycleDone)
    : project_(project),
      log_(std::move(log)),
      lock_(lock),
      shuttingDown_(shuttingDown),
      settings_(std::move(settings)),
      onCycleDone_(std::move(onCycleDone)) {
    if (project_ != nullptr) {
        scan_ = std::make_unique<LocalScan>(*project_, settings_.folders, log_, shuttingDown_);
        scan_->SetKeepsTree(static_cast<bool>(settings_.takeChanges));
        marker_ =
            std::make_unique<RootMarker>(*project_, settings_.folders, log_, settings_.notice);
    }
}

ProjectWorker::~ProjectWorker() {
    Stop();
}

bool ProjectWorker::Start() {
    if (!log_.IsValid() || thread_.joinable()) {
        return false;
    }
    if (project_ == nullptr) {
        log_.Error("Project data is not available, Handler cannot start!");
        return false;
    }
    log_.Info("Starting project '" + project_->projectName + "'; Rootpath: " + project_->rootPath);
    thread_ = std::thread([this] { ThreadMain(); });
    return true;
}

void ProjectWorker::Trigger() {
    trigger_.Set();
}

void ProjectWorker::Stop() {
    if (!thread_.joinable()) {
        return;
    }
    stopRequest_.Set();
    if (!stopAnswer_.Wait(settings_.stopWaitMs)) {
        // The thread is inside an exchange that has its own time-outs; the shutdown flag ends
        // it soon. Joining keeps the entry alive for it instead of freeing it under its feet.
        log_.Warning("project '" + project_->projectName + "': worker did not stop in time");
    }
    thread_.join();
    platform::fs::Delete(settings_.folders.ArchivePath(project_->projectName));
    platform::fs::Delete(settings_.folders.TransferPath());
}

void ProjectWorker::ThreadMain() {
    log_.Info("Worker thread starting project '" + project_->projectName + "'");
    std::array<platform::Event*, 2> events{&stopRequest_, &trigger_};
    for (;;) {
        if (platform::WaitAny(events, -1) == 0) {
            stopAnswer_.Set();
            return;
        }
        RunCycle();
    }
}

bool ProjectWorker::RunCycle() {
    if (project_ == nullptr) {
        return false;
    }
    const std::string& name = project_->projectName;
    CycleObserver* observer = settings_.observer;
    if (observer != nullptr) {
        observer->CycleStarted();
        observer->PartStarted(CyclePart::Scanning);
    }
    log_.Info("project '" + name + "' starts scanning project");
    failure_.clear();
    failureTold_ = false;
    // A root that lost its marker is not looked at: its missing files must not become deletions.
    if (!marker_->Check()) {
        Failed("the root folder lacks its marker ~QuillboxRoot", true);
        return EndCycle(false);
    }
    names_.reset();
    if (settings_.dryRun) {
        return EndCycle(PreviewCycle());
    }
    if (scan_) {
        scan_->SetNames(ExpectedNames());
    }
    bool ok = RunLocalScan();
    if (!ok) {
        Failed(scan_ ? scan_->Failure() : std::string("no project"));
    }
    if (ok) {
        localWritten_ = false;
        if (observer != nullptr && lock_.IsHeld()) {
            observer->PartStarted(CyclePart::Waiting);
        }
        SyncLockHolder hold(lock_, settings_.lockTiming);
        if (observer != nullptr) {
            observer->PartStarted(CyclePart::Transferring);
        }
        std::shared_ptr<protocol::ClientSession> session = project_->Session();
        ok = session && SyncPart(*session);
        if (localWritten_) {
            // From the first synchronisation on, the root holds its marker.
            marker_->Confirm();
        } else {
            // No synchronisation took place: the result before stays the memory of the last
            // one, so that what this scan missed is not taken for a deletion next time.
            RestoreResult(settings_.folders.LocalResultPath(name));
        }
        scan_->Settled();
    }
    if (scan_) {
        scan_->Release();
    }
    // The cycle's scan results and plan are freed; their pages go back until the next cycle.
    platform::ReleaseFreeMemory();
    return EndCycle(ok);
}

void ProjectWorker::Failed(const std::string& reason, bool told) {
    if (failure_.empty()) {
        failure_ = reason;
        failureTold_ = told;
    }
}

void ProjectWorker::FailedAt(const protocol::ClientSession& session, const std::string& what) {
    // A failure the session showed in a balloon of its own is not told twice.
    bool told = false;
    for (int f = 0; f < static_cast<int>(protocol::ClientExchange::Failure::Count); ++f) {
        told = told || session.Announced(static_cast<protocol::ClientExchange::Failure>(f));
    }
    std::string reason = session.LastFailure();
    const std::string& cause = session.LastCause();
    if (!cause.empty() && reason.find(cause) == std::string::npos) {
        reason += (reason.empty() ? "" : ": ") + cause;
    }
    Failed(what + (reason.empty() ? "" : " (" + reason + ")"), told);
}

protocol::NameRule ProjectWorker::ExpectedNames() const {
    const std::shared_ptr<protocol::ClientSession> session = project_->Session();
    if (!session || !session->SpeaksOwnProtocol()) {
        return protocol::NameRule::OldWire;
    }
    return serverNames_.value_or(protocol::NameRule::Utf8);
}

bool ProjectWorker::EndCycle(bool ok) {
    const std::string& name = project_->projectName;
    CycleObserver* observer = settings_.observer;
    if (ok) {
        log_.Info("project '" + name + "' scan successful");
        lastNotice_.clear();
    } else {
        const std::string reason = failure_.empty() ? "see the lines above" : failure_;
        log_.Warning("project '" + name + "' scan failed! " + reason +
                     "; the next cycle tries again");
        if (observer != nullptr) {
            observer->CycleFailed(reason);
        }
        if (settings_.notice && !failureTold_ && reason != lastNotice_) {
            lastNotice_ = reason;
            settings_.notice("Project '" + name + "' was not synchronised: " + reason + ".");
        }
    }
    if (observer != nullptr) {
        observer->CycleEnded(ok);
    }
    if (onCycleDone_) {
        onCycleDone_(ok);
    }
    return ok;
}

namespace {

// The session's transfer progress, handed to the cycle's observer while the cycle talks to the
// server.
class ProgressToCycle : public protocol::TransferObserver {
  public:
    ProgressToCycle(protocol::ClientSession& session, CycleObserver* observer)
        : session_(session), observer_(observer) {
        if (observer_ != nullptr) {
            session_.SetTransferObserver(this);
        }
    }
    ~ProgressToCycle() override {
        if (observer_ != nullptr) {
            session_.SetTransferObserver(nullptr);
        }
    }
    ProgressToCycle(const ProgressToCycle&) = delete;
    ProgressToCycle& operator=(const ProgressToCycle&) = delete;
    void OnTransferProgress(const protocol::TransferProgress& progress) override {
        observer_->TransferProgress(progress.folder, progress.file, progress.done, progress.total);
    }

  private:
    protocol::ClientSession& session_;
    CycleObserver* observer_;
};

}  // namespace

VersionStore ProjectWorker::Versions() const {
    return VersionStore(settings_.folders.ProjectVersions(project_->projectName),
                        settings_.versionLimits, platform::Clock::System());
}

void ProjectWorker::SweepVersionsDaily() {
    const int today = platform::NowLocal().day;
    if (today != lastSweepDay_) {
        lastSweepDay_ = today;
        Versions().Sweep();
    }
}

bool ProjectWorker::SyncPart(protocol::ClientSession& s) {
    ClientProject& p = *project_;
    ProgressToCycle progress(s, settings_.observer);
    if (!s.ConnectAndLogin(p.projectName, p.userName, p.Password(), p.clientName)) {
        FailedAt(s, "no log-in on the server");
        return false;
    }
    names_ = s.Names();
    serverNames_ = names_;
    bool result = false;
    const bool fetched = s.FetchServerResult(settings_.folders.TransferPath(),
                                             settings_.folders.ServerResultPath(p.projectName));
    if (!fetched) {
        FailedAt(s, "the server's listing could not be fetched");
    }
    if (fetched) {
        syncCompleted_ = false;
        // Marked before a result in UTF-8 names is stored, so that none is ever unmarked.
        const bool stored = (*names_ == protocol::NameRule::OldWire ||
                             NoteStoredNames(settings_.folders, p.projectName, *names_)) &&
                            StoreServerResult(settings_.folders);
        if (!stored) {
            Failed("the server's listing could not be stored as " +
                   settings_.folders.ServerResultPath(p.projectName));
        }
        if (stored) {
            SessionSyncRemote remote(s);
            if (settings_.keepVersions) {
                SweepVersionsDaily();
                versions_ = std::make_unique<LocalVersions>(Versions(), log_);
                s.SetReplaceGuard(versions_.get());
            }
            // Further connections are made like this one, as the cycle has set it up.
            auto balloons = std::make_shared<LaneSession::Balloons>();
            const LaneSession::Login login{p.projectName, p.userName, p.Password(), p.clientName};
            result = DoSync(remote, [&]() -> std::unique_ptr<LaneRemote> {
                return std::make_unique<LaneSession>(
                    s.Settings(), settings_.laneReporter ? settings_.laneReporter() : nullptr,
                    login, balloons);
            });
            s.SetReplaceGuard(nullptr);
            versions_.reset();
        }
        if (!syncCompleted_) {
            // The server's deletions since the result before were not all carried out: that
            // result stays the one to compare with, so the next cycle sees them again.
            RestoreResult(settings_.folders.ServerResultPath(p.projectName));
        }
    }
    if (auto change = p.PendingPasswordChange()) {
        p.PasswordChangeSent(*change);
        if (s.ChangeUserPassword(change->oldPassword, change->newPassword, p.userName,
                                 p.projectName)) {
            p.PasswordChangeAccepted();
        }
    }
    if (!shuttingDown_.load()) {
        s.Logout();
    }
    return result;
}

bool ProjectWorker::StoreServerResult(const ClientFolders& folders) {
    const std::string current = folders.ServerResultPath(project_->projectName);
    const std::string old = current + ".old";
    platform::fs::Delete(old);
    platform::fs::Move(current, old);
    platform::fs::Delete(current);
    return platform::fs::Move(folders.TransferPath(), current);
}

void ProjectWorker::RestoreResult(const std::string& current) {
    const std::string old = current + ".old";
    platform::fs::Delete(current);
    platform::fs::Move(old, current);
}

bool ProjectWorker::Decide(const ClientFolders& folders, LocalScan* scan, Decided& d) {
    const ClientProject& p = *project_;
    const std::string serverPath = folders.ServerResultPath(p.projectName);
    const std::string localPath = folders.LocalResultPath(p.projectName);
    // Results stored with more names than this connection carries are read narrowed to its.
    const bool narrowStored =
        names_ && *names_ == protocol::NameRule::OldWire &&
        StoredNames(settings_.folders, p.projectName) != protocol::NameRule::OldWire;
    std::vector<SentStep> sent = LoadSentSteps(folders.SentStepsPath(p.projectName));
    if (narrowStored) {
        sent = NarrowedTo(std::move(sent), *names_);
    }
    if (!d.server.Load(serverPath, sent.empty() ? ScanResultIndex::Lookups::Names
                                                : ScanResultIndex::Lookups::Both)) {
        log_.Warning("DoSync: unable to read server XML for project '" + p.projectName + "'");
        return false;
    }
    // The scan of this cycle is still in memory; read from its file only without one.
    d.client = scan ? scan->Result() : nullptr;
    if (d.client == nullptr) {
        if (!d.readClient.Load(localPath, ScanResultIndex::Lookups::Times)) {
            log_.Warning("DoSync: unable to read client XML for project '" + p.projectName + "'");
            return false;
        }
        d.client = &d.readClient;
        if (narrowStored) {
            d.narrowedClient = NarrowedTo(d.readClient, *names_, ScanResultIndex::Lookups::Times);
        }
    } else if (names_ && scan->Names() != protocol::Narrower(scan->Names(), *names_)) {
        // The scan expected UTF-8 names, which the server did not grant.
        d.narrowedClient = NarrowedTo(*d.client, *names_, ScanResultIndex::Lookups::Times);
    }
    if (d.narrowedClient) {
        d.client = &*d.narrowedClient;
    }
    static const std::vector<std::string> kNone;
    LazyScanResult serverBefore(serverPath + ".old", ScanResultIndex::Lookups::Names);
    if (narrowStored) {
        serverBefore.NarrowTo(*names_);
    }
    if (!sent.empty()) {
        // Read for the steps' files alone; the decision reads what it asks about on its own.
        LazyScanResult stepsBefore(serverPath + ".old", ScanResultIndex::Lookups::Times);
        if (narrowStored) {
            stepsBefore.NarrowTo(*names_);
        }
        stepsBefore.Want(StepFiles(sent));
        d.caughtUp = ApplySentSteps(d.server, stepsBefore.Get(), sent, d.stillPending);
    }
    const ScanResultIndex& server = d.caughtUp ? *d.caughtUp : d.server;
    d.clientBefore =
        std::make_unique<LazyScanResult>(localPath + ".old", ScanResultIndex::Lookups::Times);
    if (narrowStored) {
        d.clientBefore->NarrowTo(*names_);
    }
    d.plan = DecideSyncReadingLess({server, *d.client, &serverBefore, d.clientBefore.get(),
                                    p.folderFilters, p.fileFilters,
                                    scan ? &scan->UnlistedFolders() : &kNone});
    return true;
}

void ProjectWorker::RememberSentSteps(const Decided& decided, const SyncExecutor& executor) {
    // This cycle's steps on the server, and the earlier ones its listing still did not show.
    std::vector<SentStep> sent;
    std::set<std::pair<std::string_view, std::string_view>> stepped;
    const std::vector<SyncAction>* phases[] = {&decided.plan.serverFiles,
                                               &decided.plan.clientFiles};
    for (int phase = 0; phase < 2; ++phase) {
        const std::vector<SyncAction>& actions = *phases[phase];
        for (std::size_t i = 0; i < actions.size(); ++i) {
            const SyncAction& a = actions[i];
            const bool upload = a.step == SyncStep::Upload || a.step == SyncStep::ResendChanged;
            if ((upload || a.step == SyncStep::DeleteOnServer) && executor.Settled(phase, i)) {
                sent.push_back({std::string(a.folder), std::string(a.file), !upload, a.time});
                stepped.insert({a.folder, a.file});
            }
        }
    }
    for (const SentStep& s : decided.stillPending) {
        if (stepped.count({s.folder, s.file}) == 0) {
            sent.push_back(s);
        }
    }
    SaveSentSteps(settings_.folders.SentStepsPath(project_->projectName), sent);
}

bool ProjectWorker::DoSync(SyncRemote& remote,
                           const std::function<std::unique_ptr<LaneRemote>()>& lanes) {
    syncCompleted_ = false;
    const ClientProject& p = *project_;
    const std::string localPath = settings_.folders.LocalResultPath(p.projectName);
    Decided decided;
    if (!Decide(settings_.folders, scan_.get(), decided)) {
        Failed("the server's listing or the local result could not be read");
        return false;
    }
    if (!DeletionsAllowed(decided)) {
        Failed("the plan deletes more files than MaxDeletionsPerCycle allows", true);
        return false;
    }
    const ScanResultIndex* client = decided.client;

    LocalSteps local(p.rootPath, p.projectName, log_, versions_.get());
    SyncExecutor executor(remote, local, log_, shuttingDown_, settings_.observer,
                          {settings_.transferConnections, lanes});
    LocalChanges changes;
    changes.Reserve(decided.plan.serverFiles.size() + decided.plan.clientFiles.size());
    const bool ran = executor.Run(decided.plan, &changes);
    syncCompleted_ = executor.Completed();
    KeepBaselines(decided.plan, executor, *client, decided.clientBefore.get(), changes);
    RememberSentSteps(decided, executor);
    // The local result now shows the tree after the synchronisation (and becomes the result
    // before of the next cycle), made from the scan and the steps instead of a second walk.
    if (!WriteLocalResult(localPath, *client, &changes)) {
        const std::string error = platform::LastSystemErrorText();
        log_.Warning("project '" + p.projectName + "': unable to write " + localPath + ": " +
                     error);
        Failed("unable to write " + localPath + ": " + error);
        return false;
    }
    localWritten_ = true;
    if (names_ == protocol::NameRule::OldWire && syncCompleted_) {
        // Every stored result now holds only what the old wire carries.
        NoteStoredNames(settings_.folders, p.projectName, *names_);
    }
    if (!ran || !syncCompleted_) {
        const std::string lost = remote.LastFailure();
        Failed(!executor.FirstFailure().empty() ? executor.FirstFailure()
               : shuttingDown_.load()           ? std::string("the client stopped")
                                                : "the connection was lost" +
                                            (lost.empty() ? std::string() : " (" + lost + ")"));
    }
    return ran && syncCompleted_;
}

}  // namespace quillbox::client
