#include "server/session/ConnectionSlot.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/Event.h"
#include "server/session/SessionHandler.h"
#include "server/session/SessionNotices.h"
#include "server/session/own/OwnSessionHandler.h"

namespace quillbox::server {

namespace {
constexpr int kReadWaitMs = 100;
constexpr std::size_t kReadSize = 1500;
// The first byte of a TLS handshake record: a connection that starts with it speaks the own
// protocol (the old wire's requests start with 0xAA).
constexpr std::uint8_t kTlsHandshake = 0x16;
}  // namespace

ConnectionSlot::ConnectionSlot(int number) : number_(number) {}

ConnectionSlot::~ConnectionSlot() {
    Join();
}

void ConnectionSlot::Prepare(SessionContext context, std::shared_ptr<platform::Event> shutdown) {
    Join();
    {
        platform::MutexLock lock(contextMutex_);
        context_ = std::move(context);
        context_.slotNumber = number_;
        loginTimeoutSeconds_ = context_.loginTimeoutSeconds;
    }
    shutdown_ = std::move(shutdown);
    idle_ = true;
    ending_ = false;
    connection_.reset();
    idleCounter_ = -1;
    loginCounter_ = -1;
    loggedIn_ = false;
    peerAddress_.clear();
    evicted_ = false;
    prepared_ = true;
}

void ConnectionSlot::Assign(std::unique_ptr<ServerConnection> connection, std::int64_t nowMs) {
    peerAddress_ = connection->PeerAddress();
    assignedAtMs_ = nowMs;
    evicted_ = false;
    connection_ = std::move(connection);
    idleCounter_ = kIdleStart;
    loginCounter_ = loginTimeoutSeconds_;
    loggedIn_ = false;
    idle_ = false;
    if (!thread_.joinable()) {
        threadEnded_ = false;
        thread_ = std::thread([this] { ThreadMain(); });
    }
    assigned_.Set();
}

void ConnectionSlot::Evict() {
    if (!HoldsPreLogin()) {
        return;
    }
    evicted_ = true;
    terminate_.Set();
}

void ConnectionSlot::SetRemotePasswordHash(const std::string& hash) {
    platform::MutexLock lock(contextMutex_);
    context_.remotePasswordHash = hash;
}

ConnectionSlot::TimeOut ConnectionSlot::TickIdle() {
    if (idle_.load() || ending_.load()) {
        return TimeOut::None;
    }
    // Data does not move this limit: a peer that only pings or sends garbage is still ended.
    if (!loggedIn_.load()) {
        const int left = loginCounter_.load();
        if (left > 0) {
            int expected = left;
            if (loginCounter_.compare_exchange_strong(expected, left - 1) && left == 1) {
                terminate_.Set();
                return TimeOut::NoLogin;
            }
        }
    }
    const int c = idleCounter_.load();
    if (c <= 0) {
        return TimeOut::None;
    }
    if (c >= 3) {
        // A reset to 180 by the thread in between only shifts the time-out by one tick.
        int expected = c;
        idleCounter_.compare_exchange_strong(expected, c - 1);
        return TimeOut::None;
    }
    terminate_.Set();
    return TimeOut::Idle;
}

void ConnectionSlot::Join() {
    if (thread_.joinable()) {
        thread_.join();
    }
    prepared_ = false;
    connection_.reset();
    assigned_.Reset();
}

void ConnectionSlot::ThreadMain() {
    platform::Event* waits[] = {shutdown_.get(), &assigned_};
    while (platform::WaitAny(waits, -1) == 1) {
        // A time-out the tick gave the connection before this one does not end this one.
        terminate_.Reset();
        std::unique_ptr<ServerConnection> connection = std::move(connection_);
        if (connection) {
            Serve(*connection);
            connection->Close();
        }
        connection.reset();
        // Free again at once: idle first, so that nothing counts the slot as holding the peer
        // that has gone while it is not yet free.
        idle_ = true;
        ending_ = false;
    }
    ending_ = true;
    idle_ = true;
    threadEnded_ = true;
}

bool ConnectionSlot::PauseUnlessStopped(std::int64_t ms) {
    platform::Event* stops[] = {shutdown_.get(), &terminate_};
    waitingForLoginTurn_ = true;
    int which = platform::kWaitTimeout;
    // In pieces a wait of an int's milliseconds can hold.
    for (std::int64_t left = ms; left > 0 && which == platform::kWaitTimeout;) {
        const std::int64_t piece = std::min<std::int64_t>(left, 3600000);
        which = platform::WaitAny(stops, static_cast<int>(piece));
        left -= piece;
    }
    waitingForLoginTurn_ = false;
    if (which == 1) {
        terminate_.Set();  // consumed by the wait; the serving loop still has to see it
    }
    return which == platform::kWaitTimeout;
}

void ConnectionSlot::Serve(ServerConnection& connection) {
    SessionHandler handler;
    SessionContext copy;
    {
        platform::MutexLock lock(contextMutex_);
        copy = context_;
    }
    const LogTarget log = copy.log;
    const auto owner = copy.owner;
    const std::uintptr_t run = copy.run;
    copy.loggedInMark = &loggedIn_;
    copy.pauseForLogin = [this](std::int64_t ms) { return PauseUnlessStopped(ms); };
    handler.Attach(connection, copy);
    log.Info("Client accepted Thread " + std::to_string(number_) + ", Port " +
             std::to_string(connection.PeerPort()));
    std::array<std::uint8_t, kReadSize> buffer{};
    platform::Event* stops[] = {shutdown_.get(), &terminate_};
    bool firstRead = true;
    for (;;) {
        const int stop = platform::WaitAny(stops, 0);
        if (stop == 0) {
            ending_ = true;
            break;
        }
        if (stop == 1) {
            ending_ = true;
            log.Info("Thread " + std::to_string(number_) + " will be terminated");
            owner.Post(ConnectionEnded{run});
            break;
        }
        const int got = connection.Receive(buffer, kReadWaitMs);
        if (got == ServerConnection::kPeerClosed) {
            ending_ = true;
            connection.Close();
            owner.Post(ConnectionEnded{run});
            log.Info("Client closed, Thread " + std::to_string(number_) + " wll end");
            break;
        }
        if (got <= 0) {
            continue;
        }
        idleCounter_ = kIdleStart;
        const std::span<const std::uint8_t> bytes(buffer.data(), static_cast<std::size_t>(got));
        if (firstRead) {
            firstRead = false;
            if (bytes[0] == kTlsHandshake) {
                ServeOwnProtocol(connection, std::move(copy), bytes);
                return;
            }
            if (!copy.acceptOlderClients) {
                RefuseOldWire(connection, copy);
                return;
            }
        }
        handler.Dispatch(bytes);
    }
    handler.EndOfConnection();
}

void ConnectionSlot::ServeOwnProtocol(ServerConnection& connection, SessionContext context,
                                      std::span<const std::uint8_t> firstBytes) {
    const auto owner = context.owner;
    const std::uintptr_t run = context.run;
    const LogTarget log = context.log;
    platform::Event* stops[] = {shutdown_.get(), &terminate_};
    int stopped = -1;  // 0: the server stops, 1: the tick ended the connection
    StreamHooks hooks;
    hooks.stop = [&] {
        if (stopped < 0) {
            stopped = platform::WaitAny(stops, 0);
        }
        return stopped >= 0;
    };
    hooks.activity = [this] { idleCounter_ = kIdleStart; };
    OwnSessionHandler handler;
    handler.Serve(connection, std::move(context), firstBytes, hooks);
    ending_ = true;
    if (stopped == 1) {
        log.Info("Thread " + std::to_string(number_) + " will be terminated");
        owner.Post(ConnectionEnded{run});
    } else if (stopped < 0) {
        owner.Post(ConnectionEnded{run});
    }
    connection.Close();
}

void ConnectionSlot::RefuseOldWire(ServerConnection& connection, const SessionContext& context) {
    ending_ = true;
    // Strangers can open such connections at any rate: the lines share the anonymous limit.
    if (!context.anonymousWarnings || context.anonymousWarnings->Admit()) {
        context.log.Warning(
            "Connection of the old protocol closed (AcceptOlderClients is FALSE) from IP " +
            connection.PeerAddress() + " at Port " + std::to_string(connection.PeerPort()));
    }
    connection.Close();
    context.owner.Post(ConnectionEnded{context.run});
}

}  // namespace quillbox::server
