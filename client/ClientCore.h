// The client core of the tray dialog: start-up, the configuration, the log manager, one session
// and worker per project, the 60-second timer, the messages of sessions and workers, the ping,
// the pending password change and the shutdown. Everything here runs on one thread, the core
// thread (the one that calls Run, or the test that drives it); others only post to Target().
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/ClientConfiguration.h"
#include "client/ClientCoreMessages.h"
#include "client/ClientFolders.h"
#include "client/ClientView.h"
#include "client/ProjectActivity.h"
#include "client/ProjectWorker.h"
#include "client/live/ChangeTrigger.h"
#include "client/live/ServerSubscription.h"
#include "client/status/PauseState.h"
#include "client/sync/SyncLock.h"
#include "common/log/LogEntry.h"
#include "common/log/LogManager.h"
#include "platform/Clock.h"
#include "platform/MessageLoop.h"
#include "protocol/ClientExchange.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox {
class LogDisplay;
}

namespace quillbox::protocol {
class ClientSession;
class ServerPin;
}  // namespace quillbox::protocol

namespace quillbox::client {

struct ClientCoreOptions {
    const platform::Clock* clock = nullptr;  // the system clock when null
    ClientView* view = nullptr;              // shows nothing when null
    LogDisplay* logDisplay = nullptr;        // receives the log lines that pass LogLevel
    bool runTimer = true;                    // false: the caller drives OnTimer() itself
    // Every worker runs one cycle, then the core shuts down without asking (see ExitCode).
    bool once = false;
    // With once: every project's plan is printed through printPlan and nothing changes, neither
    // on the server nor here (no transfer, no deletion, no result file, status file or
    // configuration written; Temp is left as it is and the run works in a folder of its own,
    // so a preview may run beside the running client).
    bool dryRun = false;
    std::function<void(const std::string& text)> printPlan;
    // This run carries out plans that delete more than MaxDeletionsPerCycle allows.
    bool allowDeletions = false;
    ClientFolders folders;  // the configuration file among them
    SyncLock::Timing lockTiming;
    int workerStopWaitMs = 60000;
    // Change-triggered cycles (when the configuration asks for them; never with once).
    ChangeTrigger::Settings changeTrigger;
};

class ClientCore {
  public:
    static constexpr int kTimerMs = 60000;

    explicit ClientCore(ClientCoreOptions options = {});
    ~ClientCore();  // shuts down when still running
    ClientCore(const ClientCore&) = delete;
    ClientCore& operator=(const ClientCore&) = delete;

    platform::MessageTarget<ClientCoreMessage> Target() const { return loop_.Target(); }

    // Starts and handles messages until the shutdown has ended the loop.
    void Run();
    // Handles at most one message, waiting up to timeoutMs; false when none came.
    bool ProcessMessage(int timeoutMs);
    void HandleMessage(ClientCoreMessage& message);

    // Folders, configuration, log manager, timer; the projects start on LogReady.
    void Start();
    void OnTimer();
    // Every project that is not paused (PauseState) starts a cycle; how many did.
    int TriggerAllWorkers();
    // "Synchronise now" (SIGUSR1, the tray menu): every project that is not paused starts a
    // cycle at once; a paused one stays paused, and a balloon names it. Other threads post
    // SynchroniseAll.
    void SynchroniseNow();
    // SIGHUP (ReloadClient): the projects stop, the configuration file is read again and
    // the projects start anew from it. A file that cannot be read leaves everything running as
    // it is and logs an Error. Not with once.
    void Reload();
    // Asks first; false (nothing changed) unless the answer is Yes.
    bool RequestShutdown();
    void Shutdown();
    // "Ping to server was successful" / "Ping to server FAILED" as a message box.
    bool Ping();
    // The change-password dialog's result for the project at index (in list order).
    bool RequestPasswordChange(int index, const std::string& oldPassword,
                               const std::string& newPassword);

    // --once: 0 when every cycle succeeded, 1 when one failed, 2 when nothing could start.
    int ExitCode() const;
    bool IsFinished() const { return finished_; }
    bool ConfigurationLoaded() const { return document_.IsLoaded(); }
    const ClientConfiguration& Configuration() const { return config_; }
    int MinuteCounter() const { return minutes_; }
    const ProjectWorker* Worker(int index) const;
    const ProjectActivity* Activity(int index) const;
    // The project's tree is watched for changes.
    bool WatchesChanges(int index) const;
    LogTarget Log() const { return log_; }

  private:
    // One handler per message; the compiler checks that every message has one.
    void On(const LogReady&);
    void On(const ClientMinute&) { OnTimer(); }
    void On(const protocol::ClientNotice& notice);
    void On(const protocol::RenewSession& renew);
    void On(const protocol::PasswordChanged& changed);
    void On(const protocol::FilesReceived&);
    void On(const protocol::ErrorNotice& notice);
    void On(const CycleDone& done);
    void On(const SynchroniseAll&) { SynchroniseNow(); }
    void On(const ProjectFilesChanged& changed);
    void On(const ServerChanged& changed);
    void On(const ProjectResumed& resumed);
    // The project at index is paused; a preview looks at paused projects too.
    bool Paused(const PauseState& pause, std::size_t index) const;
    void On(const ProgressNotice& notice);
    void On(const ShutdownClient& shutdown);
    void On(const PingServer&) { Ping(); }
    void On(const ReloadClient&) { Reload(); }
    // A session pinned the server on first use: ServerIdentity goes into the configuration.
    void On(const ServerPinned& pinned);
    void On(const PasswordChangeRequest& r);
    void MakePingSession();
    void StartProjects();
    // The project's session and worker, started.
    void StartWorker(ClientProject& project, const ProjectWorkerSettings& settings);
    // Workers, sessions, activities and the change trigger stop; the project list is emptied.
    void StopProjects();
    // The session of the project at index, with a number of its own for its notices.
    std::shared_ptr<protocol::ClientSession> MakeSession(std::size_t index);
    // The index of the project whose notices come from origin (from its current session when
    // sameSession); none when the project is gone, or the session was replaced.
    std::optional<std::size_t> ProjectIndexOf(const protocol::SessionOrigin& origin,
                                              bool sameSession) const;
    // The settings every session of this client shares.
    protocol::ClientSessionSettings SessionSettings() const;
    void MakePin();
    void Balloon(const std::string& text, BalloonIcon icon);
    // Where sessions and workers keep their transfers: Temp, or the preview's own folder.
    const std::string& TempFolder() const;
    void LogAndBalloonError(const std::string& text);

    ClientCoreOptions options_;
    const platform::Clock& clock_;
    NullClientView nullView_;
    ClientView& view_;

    platform::MessageLoop<ClientCoreMessage> loop_;
    LogManager logManager_;
    LogTarget log_;

    // The process-wide flag the scans, the synchronisation and the sessions read.
    std::atomic<bool> shuttingDown_{false};
    SyncLock syncLock_;

    XmlConfigDocument document_;
    ClientConfiguration config_;
    std::unique_ptr<ChangeTrigger> changeTrigger_;  // none when changes are not watched
    std::unique_ptr<ServerSubscription> notices_;   // none over the old wire
    // One per project, in list order; each activity outlives its worker.
    std::vector<std::unique_ptr<ProjectActivity>> activities_;
    std::vector<std::unique_ptr<ProjectWorker>> workers_;  // one per project, in list order
    // Where each project's notices come from, in list order; numbered from lastNumber_.
    std::vector<protocol::SessionOrigin> origins_;
    std::uint64_t lastNumber_ = 0;
    std::unique_ptr<protocol::ClientSession> pingSession_;
    // The server identity every session accepts; made from the configuration as it is read.
    std::shared_ptr<protocol::ServerPin> pin_;
    std::string previewTemp_;  // the preview's folder inside Temp, removed at the shutdown

    int minutes_ = 0;
    std::vector<bool> pausedAtLastMinute_;  // by project: to catch up on a resume from outside
    bool started_ = false;
    bool finished_ = false;
    bool nothingStarted_ = false;
    int projectsStarted_ = 0;
    int cyclesDone_ = 0;
    bool cycleFailed_ = false;
};

}  // namespace quillbox::client
