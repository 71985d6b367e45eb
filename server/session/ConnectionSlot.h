// One of the connection slots (MaxConnections, 250 by default): its flags, its events and its
// worker thread. The worker starts with the slot's first connection and serves one connection
// after another, each from the moment the core assigns it; between them it waits, and the slot
// is free again as soon as a connection has ended. Prepare, Assign, the tick helpers and Join
// belong to the core thread; the worker writes ending, idle and the idle counter. The flags are
// atomic because both threads read them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include "platform/Event.h"
#include "platform/Mutex.h"
#include "server/session/ServerConnection.h"
#include "server/session/SessionContext.h"

namespace quillbox::server {

class ConnectionSlot {
  public:
    static constexpr int kIdleStart = 180;  // ticks of silence before the time-out fires

    explicit ConnectionSlot(int number);
    ~ConnectionSlot();  // joins the thread (the caller has signalled shutdown)
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;

    // Takes the copies of the settings of a run; the worker stays until shutdown is signalled.
    // A worker of an earlier run is joined first.
    void Prepare(SessionContext context, std::shared_ptr<platform::Event> shutdown);
    bool IsFree() const { return idle_.load() && !ending_.load() && prepared_; }
    // Hands a connection to the worker, which is started with the slot's first one (IsFree()
    // must hold).
    void Assign(std::unique_ptr<ServerConnection> connection, std::int64_t nowMs = 0);

    // A new remote-administration password hash for the connections this slot serves from now
    // on (a connection already being served keeps its copy).
    void SetRemotePasswordHash(const std::string& hash);

    // Tick: the idle counter, and while nobody has logged in on the connection the login limit;
    // when one runs out the terminate event is signalled and the reason returned.
    enum class TimeOut { None, Idle, NoLogin };
    TimeOut TickIdle();
    // Whether the slot serves a connection from this peer address (one that is ending no
    // longer counts).
    bool HoldsConnectionFrom(const std::string& address) const {
        return !idle_.load() && !ending_.load() && peerAddress_ == address;
    }
    // Serves a connection on which nobody has logged in yet, and is not being ended.
    bool HoldsPreLogin() const {
        return !idle_.load() && !ending_.load() && !loggedIn_.load() && !evicted_;
    }
    const std::string& PeerAddress() const { return peerAddress_; }
    std::int64_t AssignedAtMs() const { return assignedAtMs_; }
    // Ends a connection that has not logged in, to make room for another (core thread).
    void Evict();
    // No worker runs: none was started in this run, or it has ended (after shutdown).
    bool ThreadEnded() const { return threadEnded_.load(); }
    // Waits for the worker to end; the connection still assigned, if any, is closed and freed.
    void Join();

    int Number() const { return number_; }
    bool Idle() const { return idle_.load(); }
    bool Ending() const { return ending_.load(); }
    int IdleCounter() const { return idleCounter_.load(); }
    int LoginCounter() const { return loginCounter_.load(); }
    bool LoggedIn() const { return loggedIn_.load(); }
    // The slot's thread holds a log-in back until the throttle's turn for it.
    bool WaitingForLoginTurn() const { return waitingForLoginTurn_.load(); }

  private:
    void ThreadMain();
    // The first bytes tell the protocols apart: a TLS handshake is the own protocol, anything
    // else the old wire (closed at once when older clients are not accepted).
    void Serve(ServerConnection& connection);
    // The slot's thread waits up to ms; false when shutdown or terminate came first.
    bool PauseUnlessStopped(std::int64_t ms);
    void ServeOwnProtocol(ServerConnection& connection, SessionContext context,
                          std::span<const std::uint8_t> firstBytes);
    void RefuseOldWire(ServerConnection& connection, const SessionContext& context);

    const int number_;
    // Written by Prepare; the password hash may change while the worker waits or serves (each
    // connection takes its copy when it starts).
    platform::Mutex contextMutex_;
    SessionContext context_ GUARDED_BY(contextMutex_);
    std::shared_ptr<platform::Event> shutdown_;  // ServerShutdownEvent of this run
    platform::Event assigned_{platform::Event::ResetMode::Automatic};
    platform::Event terminate_{platform::Event::ResetMode::Automatic};
    // Handed over by Assign before assigned_ is set; from then on the thread owns it.
    std::unique_ptr<ServerConnection> connection_;
    std::atomic<bool> idle_{true};
    std::atomic<bool> ending_{false};
    std::atomic<bool> threadEnded_{true};
    std::atomic<int> idleCounter_{-1};
    // Ticks left to log in; set by Assign, counted down by the tick until loggedIn_ is set by
    // the slot's thread at a successful login (through the session's loggedInMark).
    std::atomic<int> loginCounter_{-1};
    std::atomic<bool> loggedIn_{false};
    std::atomic<bool> waitingForLoginTurn_{false};
    int loginTimeoutSeconds_ = 0;    // copy of the context's (core thread only)
    std::string peerAddress_;        // of the assigned connection (core thread only)
    std::int64_t assignedAtMs_ = 0;  // core thread only
    bool evicted_ = false;           // core thread only
    bool prepared_ = false;          // Prepare was called and Join not yet (core thread only)
    std::thread thread_;
};

}  // namespace quillbox::server
