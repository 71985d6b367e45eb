// The server core: configuration, log manager, listener, the connection slots (MaxConnections),
// the counters and the one-second tick (time-outs, intervals, daily work); start, stop and
// restart; the handlers of the core's messages. A connection the listener accepted is assigned
// to a free slot as its message arrives, and the slot's worker serves it at once. Everything
// here runs on one thread, the core thread (the one that calls Run, or the test that drives it);
// other threads only post to Target().
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/log/LogEntry.h"
#include "common/log/LogManager.h"
#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/MessageLoop.h"
#include "server/core/ConnectionCounters.h"
#include "server/core/IntervalCounter.h"
#include "server/core/PreLoginAdmission.h"
#include "server/core/RefusalReport.h"
#include "server/core/ServerCoreMessages.h"
#include "server/logs/AnonymousWarningLimit.h"
#include "server/logs/UserActivityLog.h"
#include "server/model/ProjectList.h"
#include "server/model/ProjectRuntimeTable.h"
#include "server/model/ServerSettings.h"
#include "server/model/ServerView.h"
#include "server/projects/ProjectThreadRecord.h"
#include "server/session/ConnectionSlot.h"
#include "server/session/Listener.h"
#include "server/session/LoginThrottle.h"
#include "server/session/PasswordChangeRecords.h"
#include "server/session/PasswordCheckGate.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox {
class LogDisplay;
}

namespace quillbox::server {

class SubscriptionHub;
class ListingHistory;
class ListingDigestCache;

struct ServerCoreOptions {
    const platform::Clock* clock = nullptr;  // the system clock when null
    ServerView* view = nullptr;              // shows nothing when null
    LogDisplay* logDisplay = nullptr;        // receives the log lines that pass LogLevel
    bool runTimer = true;                    // false: the caller drives Tick() itself
    // The first failure to listen is also shown by the view (the tray's box);
    // a headless program that ends on it says it once itself.
    bool showListenFailure = true;
};

class ServerCore {
  public:
    static constexpr int kSlotCount = 250;  // MaxConnections' default

    explicit ServerCore(ServerCoreOptions options = {});
    ~ServerCore();
    ServerCore(const ServerCore&) = delete;
    ServerCore& operator=(const ServerCore&) = delete;

    platform::MessageTarget<ServerCoreMessage> Target() const { return loop_.Target(); }

    // Starts the core and handles messages until ShutdownCore has stopped it.
    void Run();
    // Handles at most one message, waiting up to timeoutMs; false when none came.
    bool ProcessMessage(int timeoutMs);
    void HandleMessage(ServerCoreMessage& message);

    // The folders, the configuration, the log manager, the listener, the timer. May be called
    // once before Run by the thread that then starts the core thread (Run then goes on from it).
    void Start();
    void Stop();     // waits for every connection thread before it frees what they use
    void Restart();  // Stop, then Start
    // SIGHUP and the restart command (RestartCore): Restart, unless the configuration file
    // cannot be read, which leaves everything running as it is and logs an Error.
    void Reload();
    void Tick();  // the one-second tick
    // A changed remote-administration password hash: the settings and every slot take it.
    void SetRemotePasswordHash(const std::string& hash);

    enum class State { Stopped, Starting, Running };
    State CurrentState() const { return state_; }
    bool ListenerReady() const { return listenerReady_; }
    // Why the last start does not listen; nothing while it does.
    const std::optional<ListenFailure>& ListenFailureOfStart() const { return listenFailure_; }
    int ListenPort() const { return listener_.Port(); }
    const ServerSettings& Settings() const { return settings_; }
    const std::shared_ptr<ProjectList>& Projects() const { return projects_; }
    // The run-time state of the projects (locks, sizes), shared with the project threads.
    const std::shared_ptr<ProjectRuntimeTable>& Runtimes() const { return runtimes_; }
    int ProjectThreadCount() const { return static_cast<int>(projectThreads_.size()); }
    const ConnectionCounters& Counters() const { return counters_; }
    // Failed log-ins of every connection; kept across restarts.
    const std::shared_ptr<LoginThrottle>& Throttle() const { return loginThrottle_; }
    const ConnectionSlot& Slot(int n) const { return *slots_[static_cast<std::size_t>(n)]; }
    int SlotCount() const { return static_cast<int>(slots_.size()); }
    LogTarget Log() const { return log_; }
    // How many times the intervals have requested rights scans and scans since the start.
    std::int64_t RightsScanRequests() const { return rightsRequests_; }
    std::int64_t ScanRequests() const { return scanRequests_; }

  private:
    void OpenListener();  // logs where it listens, or why not
    // One handler per message; the compiler checks that every message has one.
    void On(const LogReady&);  // the second half of the start, once the log manager runs
    void On(const CoreTick&) { Tick(); }
    void On(NewConnection& message);
    void On(SessionNotice& notice);
    void On(const ConnectionEnded& ended);
    void On(const ProjectChanged& changed);
    void On(const RemotePasswordRecord& record);
    void On(const UserPasswordRecord& record);
    void On(const ConfigFileReceived& received);
    void On(const RestartCore&) { Reload(); }
    void On(const ShutdownCore&);
    // Applies change to the file as it is now and saves it (0600); false when nothing was saved.
    bool SaveConfiguration(const std::function<bool(XmlConfigDocument&)>& change);
    void SweepObsoleteFolders();
    void SweepVersions();
    void StopProjectThreads();
    SessionContext SlotContext() const;
    // Whether a new connection gets a slot while it has not logged in; may end another one.
    bool AdmitBeforeLogin(const std::string& address);
    void LoadIdentity(const std::string& configFolder);

    ServerCoreOptions options_;
    const platform::Clock& clock_;
    NullServerView nullView_;
    ServerView& view_;

    platform::MessageLoop<ServerCoreMessage> loop_;
    LogManager logManager_;
    LogTarget log_;
    XmlConfigDocument config_;
    ServerSettings settings_;
    std::shared_ptr<ProjectList> projects_;
    std::shared_ptr<ProjectRuntimeTable> runtimes_;
    std::vector<std::unique_ptr<ProjectThreadRecord>> projectThreads_;  // in project order
    std::shared_ptr<UserActivityLog> userActivity_;
    // Shared by every connection of every run: the checks running at once stay few.
    std::shared_ptr<PasswordCheckGate> passwordChecks_ = std::make_shared<PasswordCheckGate>();
    Listener listener_;
    bool listenerReady_ = false;
    std::optional<ListenFailure> listenFailure_;
    bool listenFailureShown_ = false;  // boxes only until the first listen
    // The own protocol's TLS side with the server's identity, made or loaded at each start;
    // none when the identity cannot be had (the old wire is served still).
    std::shared_ptr<protocol::own::TlsContext> tls_;
    // The subscribed connections of the current run (none before it listens).
    std::shared_ptr<SubscriptionHub> subscriptions_;
    // The listings sent by difference, kept across restarts of the core (not of the program).
    std::shared_ptr<ListingHistory> listings_;
    std::shared_ptr<ListingDigestCache> listingDigests_;
    std::shared_ptr<platform::Event> shutdownEvent_;  // ServerShutdownEvent of the current run
    // MaxConnections of them; each one's worker starts with its first connection.
    std::vector<std::unique_ptr<ConnectionSlot>> slots_;
    // A connection ended since the last tick: the tick hands its freed memory back.
    bool memoryToRelease_ = false;
    ConnectionCounters counters_;
    RefusalReport refusals_;  // connections over the limit per address
    // Shared by every connection of every run; the tick reports what it left out.
    std::shared_ptr<AnonymousWarningLimit> anonymousWarnings_ =
        std::make_shared<AnonymousWarningLimit>();
    PreLoginAdmission preLogin_;
    RefusalReport preLoginRefusals_;
    std::shared_ptr<LoginThrottle> loginThrottle_;
    // Who is logged in now, for the view; kept across restarts.
    std::shared_ptr<LoggedInUsers> loggedInUsers_ = std::make_shared<LoggedInUsers>();
    IntervalCounter rightsInterval_;
    IntervalCounter scanInterval_;
    std::int64_t rightsRequests_ = 0;  // rights scans requested since the start (for the view)
    std::int64_t scanRequests_ = 0;
    State state_ = State::Stopped;
    std::uintptr_t run_ = 0;  // counts the starts; see SessionContext::run
};

}  // namespace quillbox::server
