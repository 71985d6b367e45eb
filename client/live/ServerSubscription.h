// The client's one idle connection to its server over the own protocol, subscribed to its
// projects: the server's NOTICE names a project whose listing changed, and onNotice is called
// with it. A lost connection is made again with growing pauses; after such a new subscription
// onResubscribed is called, since notices may have been missed meanwhile. Owns one thread;
// Start and Stop belong to the owner's thread, the callbacks run on the subscription's thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/log/LogEntry.h"
#include "platform/Event.h"

namespace quillbox::protocol {
class ServerPin;
class OwnClientConnection;
}  // namespace quillbox::protocol

namespace quillbox::client {

class ServerSubscription {
  public:
    struct Login {
        std::string project;
        std::string user;
        std::string password;
    };
    struct Settings {
        std::string host;
        int port = 0;
        std::string globalKey;
        std::string clientName;
        std::shared_ptr<protocol::ServerPin> pin;
        int pingMs = 60'000;       // the server ends a subscription that is silent for 180 s
        int firstPauseMs = 1'000;  // before connecting again; doubled each time up to mostPauseMs
        int mostPauseMs = 60'000;
        int answerMs = 30'000;  // for the answers of SUBSCRIBE and PING
    };
    // Read at each subscription, so that a changed password counts from the next one.
    using Logins = std::function<std::vector<Login>()>;

    ServerSubscription(LogTarget log, Settings settings, Logins logins,
                       std::function<void(const std::string& project)> onNotice,
                       std::function<void()> onResubscribed);
    ~ServerSubscription();  // stops
    ServerSubscription(const ServerSubscription&) = delete;
    ServerSubscription& operator=(const ServerSubscription&) = delete;

    void Start();
    void Stop();
    // A subscription is in place (for tests).
    bool Subscribed() const { return subscribed_.load(); }

  private:
    enum class Attempt { Subscribed, Failed, Unsupported };
    void Run();
    Attempt Subscribe(protocol::OwnClientConnection& connection);
    // Until the connection is lost or Stop: notices, and a PING now and then.
    void Listen(protocol::OwnClientConnection& connection);
    // Waits ms unless Stop comes first (false then).
    bool Pause(int ms);

    LogTarget log_;
    Settings settings_;
    Logins logins_;
    std::function<void(const std::string&)> onNotice_;
    std::function<void()> onResubscribed_;
    platform::Event stop_{platform::Event::ResetMode::Manual};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> subscribed_{false};
    std::string lastProblem_;  // logged once until it changes (the thread's own)
    std::thread thread_;
};

}  // namespace quillbox::client
