#include "server/core/ServerCore.h"

#include "server/model/ProjectLines.h"
#include "server/session/notify/NoticeHook.h"
#include "server/session/notify/SubscriptionHub.h"
#include "server/session/own/ListingDigestCache.h"
#include "server/session/own/ListingHistory.h"

#include <algorithm>

#include "common/crypto/StoredPassword.h"
#include "common/program/TempFolder.h"
#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"
#include "platform/OpenFileLimit.h"
#include "protocol/own/TlsConnection.h"
#include "server/admin/ConfigurationReplacement.h"
#include "server/admin/ObsoleteFolderSweep.h"
#include "server/admin/UploadedConfigFile.h"
#include "server/model/ServerConfiguration.h"
#include "server/model/ServerConfigurationCheck.h"
#include "server/model/ServerPaths.h"
#include "server/model/ServerStopping.h"
#include "server/projects/ProjectRootPreparation.h"
#include "server/rights/UpdateRightsFromFile.h"
#include "server/session/PasswordChangeRecords.h"
#include "server/session/ServerConnection.h"

namespace quillbox::server {

namespace {

LoginThrottleLimits LoginLimits(const ServerSettings& s) {
    LoginThrottleLimits l;
    l.delayAfterFailures = s.loginDelayAfterFailures;
    // A try that waits its turn must be evaluated before its connection's login limit ends it,
    // or it would never be: the cap stays five seconds below that limit.
    const std::int32_t cap =
        std::min(s.loginDelayMaxSeconds, std::max(1, s.loginTimeoutSeconds - 5));
    l.maxDelayMs = std::int64_t{cap} * 1000;
    l.firstDelayMs = std::min<std::int64_t>(1000, l.maxDelayMs);
    l.lockoutAfterFailures = s.loginLockoutAfterFailures;
    l.lockoutMs = std::int64_t{s.loginLockoutSeconds} * 1000;
    l.maxAccountDelayMs = std::int64_t{s.loginUserDelayMaxSeconds} * 1000;
    return l;
}

PreLoginAdmission::Limits PreLoginLimits(const ServerSettings& s) {
    return {s.preLoginSlots, s.preLoginSlotsPerAddress, s.preLoginSlotsPerRange,
            s.newConnectionsPerSecondPerAddress};
}

}  // namespace

ServerCore::ServerCore(ServerCoreOptions options)
    : options_(options),
      clock_(options.clock ? *options.clock : platform::Clock::System()),
      view_(options.view ? *options.view : nullView_),
      logManager_(clock_),
      projects_(std::make_shared<ProjectList>()),
      runtimes_(std::make_shared<ProjectRuntimeTable>(nullptr)),
      counters_(view_),
      loginThrottle_(std::make_shared<LoginThrottle>(clock_)) {
    listings_ = std::make_shared<ListingHistory>();
    listingDigests_ = std::make_shared<ListingDigestCache>();
    for (int n = 0; n < kSlotCount; ++n) {
        slots_.push_back(std::make_unique<ConnectionSlot>(n));
    }
}

ServerCore::~ServerCore() {
    Stop();
}

void ServerCore::Run() {
    Start();
    loop_.Run([this](ServerCoreMessage& m) { HandleMessage(m); });
    Stop();
}

bool ServerCore::ProcessMessage(int timeoutMs) {
    std::optional<ServerCoreMessage> message = loop_.Take(timeoutMs);
    if (!message) {
        return false;
    }
    HandleMessage(*message);
    return true;
}

void ServerCore::HandleMessage(ServerCoreMessage& message) {
    std::visit([this](auto& m) { On(m); }, message);
}

void ServerCore::On(SessionNotice& notice) {
    std::visit([this](auto& m) { On(m); }, notice);
}

void ServerCore::On(const ConnectionEnded& ended) {
    if (state_ != State::Stopped && ended.run == run_) {
        counters_.ConnectionEnded();
        memoryToRelease_ = true;
    }
}

void ServerCore::On(const ShutdownCore&) {
    Stop();
    loop_.Quit();
}

void ServerCore::Start() {
    if (state_ != State::Stopped) {
        return;
    }
    ServerStopping = false;
    ++run_;
    // Config and Backup hold the global key and password hashes, Temp copies of them and of
    // project files while they travel; a folder of an older installation is closed as well.
    // The logs name users, addresses and files; a logs folder of an older version is closed too.
    const ServerPaths paths;
    platform::fs::MakePrivateFolder(paths.logs);
    platform::fs::MakePrivateFolder(paths.config);
    platform::fs::MakePrivateFolder(paths.backup);
    // No connection runs yet: whatever Temp holds was left by a run that ended abruptly.
    PrepareTempFolder(paths.temp);
    LoadedConfiguration loaded = LoadServerConfiguration(config_);
    settings_ = loaded.settings;
    projects_ = std::move(loaded.projects);
    PrepareProjectRoots(settings_, *projects_, config_);
    runtimes_ = std::make_shared<ProjectRuntimeTable>(projects_);
    userActivity_ = std::make_shared<UserActivityLog>(clock_);

    logManager_.Start(loop_.Target(), settings_.logLevel, LogManager::Variant::Server,
                      options_.logDisplay);
    log_ = logManager_.Target();
    // Every idle subscription holds a descriptor: the usual soft limit would stop them near 1,000.
    if (const auto raised = platform::RaiseOpenFileLimit()) {
        log_.Info("open-file limit raised from " + std::to_string(raised->from) + " to " +
                  std::to_string(raised->to));
    }
    // After the log manager has started, so that the lines of deleted folders are kept.
    SweepObsoleteFolders();
    LoadIdentity(paths.config);

    OpenListener();
    counters_.Reset(clock_.Now());
    refusals_.Reset();
    preLogin_.Configure(PreLoginLimits(settings_));
    preLoginRefusals_.Reset();
    loginThrottle_->Configure(LoginLimits(settings_), log_);
    if (options_.runTimer) {
        loop_.SetTimer<CoreTick>(kTickIntervalMs);
    }
    rightsInterval_.Reset(settings_.scanIntervallUserrights);
    scanInterval_.Reset(settings_.scanIntervallProjects);
    rightsRequests_ = 0;
    scanRequests_ = 0;
    // Every worker was joined at the last stop: the slots may be made or dropped.
    // Beyond what descriptors and ports allow, a larger number would only hold memory.
    constexpr int kMostSlots = 65536;
    slots_.resize(static_cast<std::size_t>(std::min(settings_.maxConnections, kMostSlots)));
    for (std::size_t n = 0; n < slots_.size(); ++n) {
        if (!slots_[n]) {
            slots_[n] = std::make_unique<ConnectionSlot>(static_cast<int>(n));
        }
    }
    state_ = State::Starting;
}

void ServerCore::OpenListener() {
    listenFailure_ =
        listener_.Open(settings_.listenAddress, settings_.tcpipListenPort, loop_.Target());
    listenerReady_ = !listenFailure_;
    if (listenerReady_) {
        listenFailureShown_ = true;  // a restart that cannot listen is told by the log alone
        log_.Warning("listening on " + listener_.Where());
        return;
    }
    // Projects are still scanned; clients are served after a restart that can listen.
    log_.Error(listenFailure_->Text());
    if (options_.showListenFailure && !listenFailureShown_) {
        listenFailureShown_ = true;
        view_.ShowMessage(listenFailure_->Text());
    }
}

void ServerCore::On(const LogReady&) {
    // A ready message of an earlier run, or a second one, must not fill the slots again.
    if (state_ != State::Starting) {
        return;
    }
    state_ = State::Running;
    if (listenerReady_) {
        subscriptions_ = std::make_shared<SubscriptionHub>(log_);
        shutdownEvent_ = std::make_shared<platform::Event>(platform::Event::ResetMode::Manual);
        // No thread starts here: a slot's worker starts with its first connection.
        const SessionContext context = SlotContext();
        for (auto& slot : slots_) {
            slot->Prepare(context, shutdownEvent_);
        }
    }
    if (projects_->Empty()) {
        log_.Error("No projects available!");
        return;
    }
    for (int i = 0; i < runtimes_->Length(); ++i) {
        ProjectThreadOptions options;
        options.watch.watcher.watchLimit = settings_.watchFolderLimit;
        options.onPublished = NoticesOf(subscriptions_);
        auto record = std::make_unique<ProjectThreadRecord>(std::move(options));
        record->Start(log_, runtimes_->At(i), settings_.deleteEmptyFolders);
        projectThreads_.push_back(std::move(record));
    }
    // Every project reads its rights and is scanned once at start.
    for (auto& record : projectThreads_) {
        record->RequestRightsScan();
    }
    for (auto& record : projectThreads_) {
        record->RequestScan();
    }
}

void ServerCore::On(const ProjectChanged& changed) {
    for (auto& record : projectThreads_) {
        auto runtime = record->Runtime();
        if (runtime && runtime->Project().name == changed.projectName) {
            record->RequestUpdate();
        }
    }
}

void ServerCore::SweepObsoleteFolders() {
    ObsoleteFolderSweep(clock_, log_).Sweep(*projects_);
    SweepVersions();
}

// At start and once a day, with the obsolete folders.
void ServerCore::SweepVersions() {
    if (!settings_.keepVersions) {
        return;
    }
    for (const auto& project : *projects_) {
        VersionStore(ServerPaths{}.ProjectVersions(project->name), VersionLimits(settings_), clock_)
            .Sweep();
    }
}

void ServerCore::StopProjectThreads() {
    for (auto& record : projectThreads_) {
        record->Stop();
    }
    projectThreads_.clear();
}

void ServerCore::LoadIdentity(const std::string& configFolder) {
    bool made = false;
    std::string error;
    const auto identity = protocol::own::LoadOrMakeServerIdentity(configFolder, made, error);
    tls_ = identity ? protocol::own::TlsContext::ForServer(*identity, error) : nullptr;
    if (!tls_) {
        log_.Error("The server has no identity, so it serves no own-protocol connection: " + error);
        return;
    }
    if (made) {
        log_.Warning("New server identity made, fingerprint " + identity->Fingerprint());
    }
}

SessionContext ServerCore::SlotContext() const {
    SessionContext c;
    c.owner = loop_.Target();
    c.log = log_;
    c.projects = projects_;
    c.runtimes = runtimes_;
    c.userActivity = userActivity_;
    c.anonymousWarnings = anonymousWarnings_;
    c.logUserActivity = settings_.logUserActivity;
    c.globalKey = settings_.globalKey;
    c.remotePasswordHash = settings_.passwordRemote;
    c.remoteAdministrationOn = settings_.activateRemote;
    c.passwordChecks = passwordChecks_;
    c.loginTimeoutSeconds = settings_.loginTimeoutSeconds;
    c.loginThrottle = loginThrottle_;
    c.loggedInUsers = loggedInUsers_;
    c.loginFailuresPerConnection = settings_.loginFailuresPerConnection;
    c.keepVersions = settings_.keepVersions;
    c.versionLimits = VersionLimits(settings_);
    c.run = run_;
    c.tls = tls_;
    c.acceptOlderClients = settings_.acceptOlderClients;
    c.subscriptions = subscriptions_;
    c.listings = listings_;
    c.listingDigests = listingDigests_;
    return c;
}

void ServerCore::On(NewConnection& message) {
    std::unique_ptr<ServerConnection> connection = std::move(message.connection);
    if (!connection) {
        return;
    }
    if (state_ == State::Stopped) {
        return;
    }
    // One host may not take every slot: beyond its share a connection is closed at once.
    const std::string address = connection->PeerAddress();
    const auto fromAddress = std::count_if(slots_.begin(), slots_.end(), [&](const auto& slot) {
        return slot->HoldsConnectionFrom(address);
    });
    if (fromAddress >= settings_.maxConnectionsPerAddress) {
        connection->Close();
        if (refusals_.Refused()) {
            log_.Warning("connection from IP " + address + " refused: more than " +
                         std::to_string(settings_.maxConnectionsPerAddress) +
                         " connections from one address");
        }
        return;
    }
    if (!AdmitBeforeLogin(address)) {
        connection->Close();
        return;
    }
    for (auto& slot : slots_) {
        if (slot->IsFree()) {
            slot->Assign(std::move(connection), clock_.MonotonicMs());
            counters_.ConnectionAssigned();
            return;
        }
    }
    // No free slot (or no connection threads yet): the connection is closed at once, uncounted.
    connection->Close();
}

bool ServerCore::AdmitBeforeLogin(const std::string& address) {
    std::vector<PreLoginAdmission::Holder> holders;
    for (const auto& slot : slots_) {
        if (slot->HoldsPreLogin()) {
            holders.push_back({slot->Number(), slot->PeerAddress(), slot->AssignedAtMs()});
        }
    }
    const auto decision = preLogin_.Decide(address, holders, clock_.MonotonicMs());
    if (!decision.admit) {
        if (preLoginRefusals_.Refused()) {
            log_.Warning("connection from IP " + address + " refused: " + decision.refusal);
        }
        return false;
    }
    if (decision.evictSlot >= 0) {
        slots_[static_cast<std::size_t>(decision.evictSlot)]->Evict();
    }
    return true;
}

void ServerCore::Tick() {
    if (state_ == State::Stopped) {
        return;
    }
    if (rightsInterval_.Tick()) {
        ++rightsRequests_;
        for (auto& record : projectThreads_) {
            record->RequestRightsScan();
        }
    }
    if (scanInterval_.Tick()) {
        ++scanRequests_;
        for (auto& record : projectThreads_) {
            record->RequestScan();
        }
    }
    if (counters_.RollOverIfNewDay(clock_.Now())) {
        SweepObsoleteFolders();
    }
    view_.ShowServerState(ProjectLines(runtimes_.get()), loggedInUsers_->Now());
    if (memoryToRelease_) {
        // Once a second at most instead of after every connection: a trim walks every arena.
        memoryToRelease_ = false;
        platform::ReleaseFreeMemory();
    }
    for (auto& slot : slots_) {
        switch (slot->TickIdle()) {
            case ConnectionSlot::TimeOut::Idle:
                log_.Warning("terminating thread " + std::to_string(slot->Number()) +
                             " due to time out");
                break;
            case ConnectionSlot::TimeOut::NoLogin:
                // Info: strangers must not be able to fill the logbook this way.
                log_.Info("terminating thread " + std::to_string(slot->Number()) +
                          ": no login within " + std::to_string(settings_.loginTimeoutSeconds) +
                          " seconds");
                break;
            case ConnectionSlot::TimeOut::None:
                break;
        }
    }
    loginThrottle_->Tick();
    if (const int quiet = preLoginRefusals_.Tick(); quiet > 0) {
        log_.Warning(std::to_string(quiet) +
                     " more connections refused before log-in: their share of the slots for "
                     "connections not logged in was taken, or they came too fast");
    }
    if (const int quiet = refusals_.Tick(); quiet > 0) {
        log_.Warning(std::to_string(quiet) + " more connections refused: more than " +
                     std::to_string(settings_.maxConnectionsPerAddress) +
                     " connections from one address");
    }
    if (const std::int64_t left = anonymousWarnings_->Tick(); left > 0) {
        log_.Warning(AnonymousWarningLimit::ReportText(left));
    }
}

void ServerCore::Stop() {
    if (state_ == State::Stopped) {
        return;
    }
    ServerStopping = true;
    loop_.KillTimer<CoreTick>();
    listener_.Close();
    listenerReady_ = false;
    if (shutdownEvent_) {
        shutdownEvent_->Set();
    }
    // Every connection thread has ended before anything it uses is freed; the shutdown event
    // is released only after that.
    for (auto& slot : slots_) {
        slot->Join();
    }
    shutdownEvent_.reset();
    StopProjectThreads();
    if (subscriptions_) {
        subscriptions_->Stop();  // slots' copies of the context may hold it a while longer
        subscriptions_.reset();
    }
    runtimes_ = std::make_shared<ProjectRuntimeTable>(nullptr);
    projects_ = std::make_shared<ProjectList>();
    if (const std::int64_t left = anonymousWarnings_->TakeUnreported(); left > 0) {
        log_.Warning(AnonymousWarningLimit::ReportText(left));
    }
    if (logManager_.IsRunning()) {
        log_.Warning("Server application terminated");
        logManager_.WindowTarget().Post(CloseLog{});
        logManager_.WaitFinished(-1);
        logManager_.Stop();
    }
    log_ = LogTarget();
    userActivity_.reset();
    state_ = State::Stopped;
}

void ServerCore::SetRemotePasswordHash(const std::string& hash) {
    settings_.passwordRemote = hash;
    for (auto& slot : slots_) {
        slot->SetRemotePasswordHash(hash);
    }
}

bool ServerCore::SaveConfiguration(const std::function<bool(XmlConfigDocument&)>& change) {
    // The file is read again rather than the running document written back: an administration
    // command may have changed it since the start, and its change must survive ours.
    // An administration command reads and writes the file under the same lock; it holds it only
    // for moments, so a short wait does.
    const platform::FileLock lock(ServerPaths{}.ConfigLockFile(), 2000);
    if (!lock.Held()) {
        log_.Error(
            "Configuration file is locked by another program, the new password is kept until "
            "the server stops");
        return false;
    }
    XmlConfigDocument current;
    // It holds password hashes: saved under a new name and renamed, it would otherwise take the
    // system's default permissions.
    current.SetFileMode(config_.FileMode() != 0 ? config_.FileMode() : 0600);
    if (!current.Load(ServerPaths{}.ConfigFile()) || !current.HasRoot(kServerConfigRoot)) {
        log_.Error(
            "Configuration file cannot be read, the new password is kept until the "
            "server stops");
        return false;
    }
    if (!change(current)) {
        return false;
    }
    if (!current.Save()) {
        log_.Error(
            "Configuration file cannot be written, the new password is kept until the "
            "server stops");
        return false;
    }
    config_ = std::move(current);
    return true;
}

void ServerCore::On(const RemotePasswordRecord& record) {
    if (!record.replacesHash.empty() && record.replacesHash != settings_.passwordRemote) {
        return;  // changed since the log-in that asked for the new form
    }
    const std::string hash = HashPasswordForStorage(record.newPassword);
    if (hash.empty()) {
        log_.Error("The remote password cannot be hashed; the stored one stays");
        return;
    }
    bool storedDiffers = false;
    // Without the element the file stays as it was; the new hash then lasts until a restart.
    SaveConfiguration([&](XmlConfigDocument& doc) {
        storedDiffers =
            !record.replacesHash.empty() &&
            doc.GetText({kServerConfigRoot, "General"}, "PasswordRemote") != record.replacesHash;
        return !storedDiffers &&
               doc.SetText({kServerConfigRoot, "General"}, "PasswordRemote", hash);
    });
    if (!storedDiffers) {
        SetRemotePasswordHash(hash);
    }
}

void ServerCore::On(const UserPasswordRecord& record) {
    ServerUser* user = record.user;
    if (record.projects != projects_) {
        // Sent before the configuration was loaded again: the same user in the new list.
        user = nullptr;
        for (const auto& project : *projects_) {
            if (project->name != record.projectName) {
                continue;
            }
            for (const auto& u : project->users) {
                if (u->userName == record.userName) {
                    user = u.get();
                    break;
                }
            }
            if (user != nullptr) {
                break;
            }
        }
    }
    if (user == nullptr ||
        (!record.replacesHash.empty() && user->PasswordHash() != record.replacesHash)) {
        return;
    }
    const std::string hash = HashPasswordForStorage(record.newPassword);
    if (hash.empty()) {
        log_.Error("The password of " + record.userName +
                   " cannot be hashed; the stored one stays");
        return;
    }
    // An administration command may have set another password in the file since the start:
    // the new form of the old one must not replace it.
    bool storedDiffers = false;
    SaveConfiguration([&](XmlConfigDocument& doc) {
        // Found by name: an administration command may have renumbered the elements.
        const UserElementNames names = FindUserElements(doc, record.projectName, record.userName);
        if (names.user.empty()) {
            return false;
        }
        storedDiffers = !record.replacesHash.empty() &&
                        doc.GetText({kServerConfigRoot, names.project, names.user}, "Password") !=
                            record.replacesHash;
        return !storedDiffers &&
               doc.SetText({kServerConfigRoot, names.project, names.user}, "Password", hash);
    });
    if (!storedDiffers) {
        user->SetPasswordHash(hash);
    }
}

// A configuration replaces the running one and the core restarts; a rights file updates its
// project's rights.
void ServerCore::On(const ConfigFileReceived& received) {
    if (state_ == State::Stopped) {
        return;
    }
    const std::string& path = received.path;
    const ConfigurationReplacement replacement(clock_, log_);
    const UploadedFileOutcome outcome = ApplyUploadedConfigFile(
        path, config_, replacement,
        [this](const std::string& p) {
            XmlConfigDocument upload;
            const std::string project =
                upload.Load(p) ? upload.GetText({"UserRights"}, "Projectname") : "";
            for (int i = 0; i < runtimes_->Length(); ++i) {
                if (runtimes_->At(i)->Project().name == project) {
                    UpdateRightsFromFile(p, *runtimes_, ServerPaths{}, log_, clock_);
                    return true;
                }
            }
            return false;
        },
        log_);
    if (outcome == UploadedFileOutcome::ConfigurationReplaced) {
        Restart();
    }
}

void ServerCore::Reload() {
    if (state_ != State::Stopped) {
        if (const auto reason = UnreadableServerConfiguration(ServerPaths{}.ConfigFile())) {
            log_.Error("Configuration not reloaded: " + *reason +
                       "; the server goes on with the configuration it has");
            return;
        }
    }
    Restart();
}

void ServerCore::Restart() {
    Stop();
    Start();
}

}  // namespace quillbox::server
