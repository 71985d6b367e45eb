#include "client/ClientCore.h"

#include <chrono>

#include "client/ClientConfigurationCheck.h"
#include "client/ClientCoreMessages.h"
#include "client/live/ProjectNotices.h"
#include "common/program/TempFolder.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "protocol/ClientReporter.h"
#include "protocol/ClientSession.h"
#include "protocol/ServerPin.h"

namespace quillbox::client {
namespace {

constexpr const char* kNoProjects = "No projects available!";

}  // namespace

ClientCore::ClientCore(ClientCoreOptions options)
    : options_(std::move(options)),
      clock_(options_.clock != nullptr ? *options_.clock : platform::Clock::System()),
      view_(options_.view != nullptr ? *options_.view : nullView_),
      logManager_(clock_) {}

ClientCore::~ClientCore() {
    if (started_ && !finished_) {
        Shutdown();
    }
}

void ClientCore::Run() {
    Start();
    // Notices of a burst (a file received each) are taken in groups, not with a wake each.
    loop_.Run([this](ClientCoreMessage& m) { HandleMessage(m); }, std::chrono::milliseconds(1));
}

bool ClientCore::ProcessMessage(int timeoutMs) {
    std::optional<ClientCoreMessage> m = loop_.Take(timeoutMs);
    if (!m) {
        return false;
    }
    HandleMessage(*m);
    return true;
}

void ClientCore::HandleMessage(ClientCoreMessage& m) {
    if (finished_) {
        return;
    }
    std::visit([this](const auto& message) { On(message); }, m);
}

void ClientCore::On(const protocol::ClientNotice& notice) {
    std::visit([this](const auto& message) { On(message); }, notice);
}

void ClientCore::On(const protocol::FilesReceived&) {
    Balloon("Received new / updated files from server", BalloonIcon::Information);
}

void ClientCore::On(const protocol::ErrorNotice& notice) {
    Balloon(notice.text, BalloonIcon::Error);
}

void ClientCore::On(const ShutdownClient& shutdown) {
    if (shutdown.ask) {
        RequestShutdown();
    } else {
        Shutdown();
    }
}

void ClientCore::On(const PasswordChangeRequest& r) {
    RequestPasswordChange(r.projectIndex, r.oldPassword, r.newPassword);
}

void ClientCore::Start() {
    started_ = true;
    finished_ = false;
    shuttingDown_.store(false);
    syncLock_.Release();

    // The logs name files and the server; a logs folder of an older version is closed too.
    platform::fs::MakePrivateFolder(options_.folders.logs);
    // The configuration holds the global key and the passwords; Temp holds copies of project
    // files and results while they travel, and what a crashed run left there goes now.
    platform::fs::MakePrivateFolder(options_.folders.config);
    if (options_.dryRun) {
        // Another client may be transferring through Temp right now: leave its files alone.
        platform::fs::MakePrivateFolder(options_.folders.temp);
        previewTemp_ = WorkingPath(options_.folders.temp,
                                   "preview-" + std::to_string(platform::CurrentProcessId()));
        platform::fs::RemoveTree(previewTemp_);
        platform::fs::MakePrivateFolder(previewTemp_);
    } else {
        PrepareTempFolder(options_.folders.temp);
    }

    config_ = ClientConfiguration::NoFileDefaults();
    // The configuration holds the global key.
    document_.SetFileMode(0600);
    // A file with another root is unreadable too: nothing is read from it, nothing written back.
    if (document_.Load(options_.folders.ConfigFile()) && document_.HasRoot(kClientConfigRoot)) {
        ReadClientConfiguration(document_, config_);
    } else {
        document_ = XmlConfigDocument{};
        document_.SetFileMode(0600);
        // The client's own file, named, with the reason: the user has to find and mend it.
        const std::string file = options_.folders.ConfigFile();
        const std::string shown = platform::AbsoluteFrom(platform::CurrentDirectory(), file);
        Balloon("cannot read the configuration " +
                    UnreadableClientConfiguration(file, shown).value_or(shown),
                BalloonIcon::Error);
    }

    std::vector<ProjectChoice> choices;
    for (const auto& project : config_.projects) {
        choices.push_back({project->projectName, project->userName, project->rootPath});
    }
    view_.SetProjects(choices);

    logManager_.Start(loop_.Target(), config_.logLevel, LogManager::Variant::Client,
                      options_.logDisplay);
    log_ = logManager_.Target();
    minutes_ = 0;
    if (options_.runTimer && !options_.once) {
        loop_.SetTimer<ClientMinute>(kTimerMs);
    }
}

void ClientCore::On(const LogReady&) {
    log_.Warning("Client application starting");
    MakePin();
    MakePingSession();
    StartProjects();
}

void ClientCore::MakePin() {
    pin_ = std::make_shared<protocol::ServerPin>(
        config_.serverIdentity, [core = loop_.Target()](const std::string& fingerprint) {
            core.Post(ServerPinned{fingerprint});
        });
}

void ClientCore::On(const ServerPinned& pinned) {
    const std::string& fingerprint = pinned.fingerprint;
    config_.serverIdentity = fingerprint;
    // A preview changes nothing on disk; the pin holds for this run only.
    if (document_.IsLoaded() && !options_.dryRun && !StoreServerIdentity(document_, fingerprint)) {
        log_.Error(
            "the server's identity could not be stored in the configuration: the next "
            "start trusts the server it meets first again");
    }
}

protocol::ClientSessionSettings ClientCore::SessionSettings() const {
    protocol::ClientSessionSettings s;
    s.serverAddress = config_.serverAddress;
    s.serverPort = config_.serverPort;
    s.globalKey = config_.globalKey;
    s.tempFolder = TempFolder();
    s.exchangePauseMs = config_.exchangePauseMs;
    s.shuttingDown = &shuttingDown_;
    s.transport = config_.olderServer ? protocol::ClientSessionSettings::Transport::OldWire
                                      : protocol::ClientSessionSettings::Transport::Own;
    s.pin = pin_;
    return s;
}

void ClientCore::MakePingSession() {
    pingSession_ = std::make_unique<protocol::ClientSession>(
        SessionSettings(), std::make_unique<protocol::ClientReporter>(log_, loop_.Target()));
}

std::shared_ptr<protocol::ClientSession> ClientCore::MakeSession(std::size_t index) {
    protocol::ClientSessionSettings s = SessionSettings();
    s.localRoot = config_.projects[index]->rootPath;
    protocol::SessionOrigin& origin = origins_[index];
    origin.session = ++lastNumber_;
    return std::make_shared<protocol::ClientSession>(
        s, std::make_unique<protocol::ClientReporter>(log_, loop_.Target(), origin));
}

std::optional<std::size_t> ClientCore::ProjectIndexOf(const protocol::SessionOrigin& origin,
                                                      bool sameSession) const {
    for (std::size_t i = 0; i < origins_.size() && i < config_.projects.size(); ++i) {
        if (origins_[i].project == origin.project &&
            (!sameSession || origins_[i].session == origin.session)) {
            return i;
        }
    }
    return std::nullopt;
}

void ClientCore::StartProjects() {
    if (config_.ProjectCount() < 1) {
        LogAndBalloonError(kNoProjects);
        nothingStarted_ = true;
        if (options_.once) {
            Shutdown();
        }
        return;
    }
    ProjectWorkerSettings ws;
    ws.folders = options_.folders;
    ws.folders.temp = TempFolder();
    ws.lockTiming = options_.lockTiming;
    ws.stopWaitMs = options_.workerStopWaitMs;
    ws.keepVersions = config_.keepVersions;
    ws.versionLimits = {config_.versionsKeepDays,
                        static_cast<std::uint64_t>(config_.versionsMaxMiB)};
    ws.maxDeletionsPerCycle = config_.maxDeletionsPerCycle;
    ws.allowDeletions = options_.allowDeletions;
    // Over the own protocol one connection carries a cycle, its requests sent ahead; the
    // further connections pay only for the old wire's lock-step.
    ws.transferConnections = config_.olderServer ? config_.transferConnections : 1;
    ws.dryRun = options_.dryRun;
    ws.printPlan = options_.printPlan;
    ws.notice = [target = loop_.Target()](const std::string& text) {
        target.Post(protocol::ClientNotice{protocol::ErrorNotice{text}});
    };
    const platform::MessageTarget<ClientCoreMessage> target = loop_.Target();
    if (config_.syncOnChange && !options_.once) {
        changeTrigger_ = std::make_unique<ChangeTrigger>(
            log_, options_.changeTrigger,
            [target](int index) { target.Post(ProjectFilesChanged{index}); });
    }
    origins_.clear();
    for (auto& project : config_.projects) {
        const int index = static_cast<int>(workers_.size());
        const protocol::SessionOrigin origin{++lastNumber_, 0};
        origins_.push_back(origin);
        // The further connections' reporter speaks for the project, never for its session.
        ws.laneReporter = [log = log_, target, origin] {
            return std::make_unique<protocol::ClientReporter>(log, target, origin);
        };
        if (options_.dryRun) {
            // A preview leaves the status files to the running client.
            StartWorker(*project, ws);
            continue;
        }
        auto activity = std::make_unique<ProjectActivity>(
            *project, index, options_.folders.StatusPath(project->projectName), log_, clock_,
            [target](ProgressNotice notice) { target.Post(std::move(notice)); },
            changeTrigger_.get(), options_.folders.ActivityPath(project->projectName));
        activity->Started();
        ws.observer = activity.get();
        if (changeTrigger_) {
            changeTrigger_->AddProject(*project);
            ws.takeChanges = [trigger = changeTrigger_.get(), index] {
                return trigger->TakeChanges(index);
            };
        }
        StartWorker(*project, ws);
        activities_.push_back(std::move(activity));
    }
    if (changeTrigger_) {
        changeTrigger_->Start();
    }
    if (!options_.once) {
        notices_ = MakeProjectNotices(config_, pin_, log_, loop_.Target());
        if (notices_) {
            notices_->Start();
        }
    }
    projectsStarted_ = TriggerAllWorkers();
    if (options_.once && projectsStarted_ == 0) {
        log_.Warning("Every project is paused: nothing to synchronise");
        Shutdown();
    }
}

void ClientCore::StartWorker(ClientProject& project, const ProjectWorkerSettings& settings) {
    auto session = MakeSession(workers_.size());
    if (!session->CreateConnection()) {
        LogAndBalloonError("Error on socket initialisation at start of projects!");
    }
    project.SetSession(std::move(session));
    project.clientName = config_.clientName;
    auto worker = std::make_unique<ProjectWorker>(
        &project, log_, syncLock_, shuttingDown_, settings,
        [core = loop_.Target()](bool ok) { core.Post(CycleDone{ok}); });
    worker->Start();
    workers_.push_back(std::move(worker));
}

const std::string& ClientCore::TempFolder() const {
    return previewTemp_.empty() ? options_.folders.temp : previewTemp_;
}

void ClientCore::OnTimer() {
    // A project resumed from a terminal (`--resume`) catches up at the next minute instead of
    // waiting for its interval; the window's Resume starts its cycle at once.
    const PauseState pause = PauseState::Read(PauseState::PathIn(options_.folders));
    pausedAtLastMinute_.resize(workers_.size(), false);
    for (std::size_t i = 0; i < workers_.size(); ++i) {
        const bool paused = Paused(pause, i);
        if (pausedAtLastMinute_[i] && !paused) {
            log_.Info("project '" + config_.projects[i]->projectName + "' resumed, synchronising");
            workers_[i]->Trigger();
        }
        pausedAtLastMinute_[i] = paused;
    }
    ++minutes_;
    if (minutes_ >= config_.scanInterval) {
        // The timer's cycles walk the trees in full, whatever the watchers saw.
        if (changeTrigger_) {
            changeTrigger_->RequireFullScan();
        }
        TriggerAllWorkers();
        minutes_ = 0;
    }
}

bool ClientCore::Paused(const PauseState& pause, std::size_t index) const {
    return !options_.dryRun && pause.IsPaused(config_.projects[index]->projectName);
}

int ClientCore::TriggerAllWorkers() {
    const PauseState pause = PauseState::Read(PauseState::PathIn(options_.folders));
    int triggered = 0;
    for (std::size_t i = 0; i < workers_.size(); ++i) {
        if (!Paused(pause, i)) {
            workers_[i]->Trigger();
            ++triggered;
        }
    }
    return triggered;
}

void ClientCore::SynchroniseNow() {
    if (workers_.empty()) {
        return;
    }
    log_.Info("Synchronising every project now");
    TriggerAllWorkers();
    // A pause is the user's own decision: "now" does not lift it, but says so.
    const PauseState pause = PauseState::Read(PauseState::PathIn(options_.folders));
    std::string paused;
    for (std::size_t i = 0; i < workers_.size(); ++i) {
        if (Paused(pause, i)) {
            paused += (paused.empty() ? "" : ", ") + config_.projects[i]->projectName;
        }
    }
    if (!paused.empty()) {
        const std::string text = "Paused, not synchronised: " + paused + ". Resume to synchronise.";
        log_.Info(text);
        Balloon(text, BalloonIcon::Information);
    }
}

void ClientCore::On(const ProjectFilesChanged& changed) {
    if (changed.index < 0 || static_cast<std::size_t>(changed.index) >= workers_.size() ||
        Paused(PauseState::Read(PauseState::PathIn(options_.folders)),
               static_cast<std::size_t>(changed.index))) {
        return;
    }
    const auto index = static_cast<std::size_t>(changed.index);
    log_.Info("project '" + config_.projects[index]->projectName +
              "': files changed, synchronising");
    workers_[index]->Trigger();
}

void ClientCore::On(const ServerChanged& changed) {
    const std::string& project = changed.project;
    const PauseState pause = PauseState::Read(PauseState::PathIn(options_.folders));
    for (std::size_t i = 0; i < workers_.size(); ++i) {
        if ((project.empty() || config_.projects[i]->projectName == project) && !Paused(pause, i)) {
            log_.Info("project '" + config_.projects[i]->projectName +
                      "': changed on the server, synchronising");
            workers_[i]->Trigger();
        }
    }
}

void ClientCore::On(const ProjectResumed& resumed) {
    if (resumed.index < 0 || static_cast<std::size_t>(resumed.index) >= workers_.size()) {
        return;
    }
    const auto index = static_cast<std::size_t>(resumed.index);
    if (Paused(PauseState::Read(PauseState::PathIn(options_.folders)), index)) {
        return;
    }
    log_.Info("project '" + config_.projects[index]->projectName + "' resumed, synchronising");
    workers_[index]->Trigger();
}

void ClientCore::On(const ProgressNotice& notice) {
    if (notice.text.empty()) {
        view_.ShowProgress({});
        return;
    }
    if (logManager_.LevelFilter() < kLogInfo) {
        return;
    }
    if (!view_.ShowProgress(notice.text) && notice.logLine) {
        log_.Info(notice.text);
    }
}

void ClientCore::On(const protocol::RenewSession& renew) {
    // Only the project's current session is replaced: a request of one replaced before is late.
    const std::optional<std::size_t> index = ProjectIndexOf(renew.from, true);
    if (!index || !config_.projects[*index]->Session()) {
        return;
    }
    ClientProject* project = config_.projects[*index].get();
    project->SetSession(nullptr);
    auto session = MakeSession(*index);
    if (!session->CreateConnection()) {
        LogAndBalloonError("Error on socket re-initialisation!");
    }
    project->SetSession(std::move(session));
}

void ClientCore::On(const protocol::PasswordChanged& changed) {
    const std::optional<std::size_t> index = ProjectIndexOf(changed.from, false);
    if (!index) {
        return;
    }
    ClientProject* project = config_.projects[*index].get();
    std::optional<ClientProject::PasswordChange> sent = project->SentPasswordChange();
    if (!sent) {
        return;
    }
    if (document_.IsLoaded()) {
        StoreProjectPassword(document_, config_, *project, sent->newPassword);
    }
    project->SetPassword(sent->newPassword);
    Balloon("project " + project->projectName + ": the server has taken the new password",
            BalloonIcon::Information);
}

void ClientCore::On(const CycleDone& done) {
    if (!done.success) {
        cycleFailed_ = true;
    }
    ++cyclesDone_;
    if (options_.once && cyclesDone_ >= projectsStarted_) {
        Shutdown();
    }
}

bool ClientCore::RequestShutdown() {
    if (!view_.AskYesNo("Do you really want to shutdown the client?")) {
        return false;
    }
    Shutdown();
    return true;
}

void ClientCore::StopProjects() {
    shuttingDown_.store(true);
    notices_.reset();  // it reads the projects' passwords
    if (changeTrigger_) {
        changeTrigger_->Stop();
    }
    for (std::size_t i = 0; i < workers_.size(); ++i) {
        workers_[i]->Stop();
        config_.projects[i]->SetSession(nullptr);
    }
    workers_.clear();
    for (auto& activity : activities_) {
        activity->Stopped();
    }
    activities_.clear();
    changeTrigger_.reset();
    view_.ShowProgress({});
    config_.projects.clear();
    origins_.clear();
}

void ClientCore::Reload() {
    if (!started_ || finished_ || options_.once) {
        return;
    }
    const std::string file = options_.folders.ConfigFile();
    XmlConfigDocument fresh;
    fresh.SetFileMode(0600);
    if (const auto reason = UnreadableClientConfiguration(file); reason || !fresh.Load(file)) {
        log_.Error("Configuration not reloaded: " + reason.value_or(file) +
                   "; the client goes on with the configuration it has");
        return;
    }
    // The running document is not saved: the file on disk is the newer one, and every password
    // change was written when it happened.
    StopProjects();
    document_ = std::move(fresh);
    config_ = ClientConfiguration::NoFileDefaults();
    ReadClientConfiguration(document_, config_);
    logManager_.SetLevelFilter(config_.logLevel);
    MakePin();
    shuttingDown_.store(false);
    syncLock_.Release();
    minutes_ = 0;
    nothingStarted_ = false;
    projectsStarted_ = 0;
    cyclesDone_ = 0;
    cycleFailed_ = false;
    log_.Warning("Client configuration read again");
    MakePingSession();
    StartProjects();
}

void ClientCore::Shutdown() {
    if (finished_) {
        return;
    }
    loop_.KillTimer<ClientMinute>();
    StopProjects();
    log_.Warning("Client application terminated");
    if (document_.IsLoaded() && !options_.dryRun) {
        document_.Save();
    }
    if (!previewTemp_.empty()) {
        platform::fs::RemoveTree(previewTemp_);
        previewTemp_.clear();
    }
    pingSession_.reset();
    logManager_.Stop();
    log_ = LogTarget();
    finished_ = true;
    loop_.Quit();
}

bool ClientCore::Ping() {
    const bool ok = pingSession_ && pingSession_->Ping();
    view_.ShowMessage(ok ? "Ping to server was successful" : "Ping to server FAILED");
    return ok;
}

bool ClientCore::RequestPasswordChange(int index, const std::string& oldPassword,
                                       const std::string& newPassword) {
    if (index < 0 || index >= config_.ProjectCount()) {
        return false;
    }
    ClientProject& project = *config_.projects[static_cast<std::size_t>(index)];
    // The client holds the password it logs in with: a wrong old one is told now, not after a
    // cycle in which the server refuses it.
    if (oldPassword != project.Password()) {
        LogAndBalloonError("project " + project.projectName +
                           ": the old password is not the one this client logs in with; the "
                           "password was not changed");
        return false;
    }
    project.RequestPasswordChange(oldPassword, newPassword);
    log_.Warning("User password will be updated on server at next regular scan - please wait...!");
    return true;
}

int ClientCore::ExitCode() const {
    if (nothingStarted_) {
        return 2;
    }
    return cycleFailed_ || cyclesDone_ < projectsStarted_ ? 1 : 0;
}

const ProjectWorker* ClientCore::Worker(int index) const {
    if (index < 0 || index >= static_cast<int>(workers_.size())) {
        return nullptr;
    }
    return workers_[static_cast<std::size_t>(index)].get();
}

const ProjectActivity* ClientCore::Activity(int index) const {
    if (index < 0 || index >= static_cast<int>(activities_.size())) {
        return nullptr;
    }
    return activities_[static_cast<std::size_t>(index)].get();
}

bool ClientCore::WatchesChanges(int index) const {
    return changeTrigger_ && index >= 0 && index < static_cast<int>(workers_.size()) &&
           changeTrigger_->IsWatching(index);
}

void ClientCore::Balloon(const std::string& text, BalloonIcon icon) {
    view_.ShowBalloon(text, icon, ClientView::kBalloonSeconds);
}

void ClientCore::LogAndBalloonError(const std::string& text) {
    log_.Error(text);
    Balloon(text, BalloonIcon::Error);
}

}  // namespace quillbox::client
