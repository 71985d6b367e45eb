// The listening socket on ListenAddress and TCPIPListenPort and its accept thread, which posts
// every accepted connection to the core as a NewConnection. Open and Close belong to the core
// thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/Event.h"
#include "platform/MessageLoop.h"
#include "platform/Tcp.h"
#include "server/session/ServerConnection.h"

namespace quillbox::server {

// Why the listener does not listen, in the words the operator reads.
struct ListenFailure {
    std::string address;
    int port = 0;
    std::string reason;  // the system's words, or why the number cannot be a port

    std::string Text() const {
        return "cannot listen on " + address + ":" + std::to_string(port) + ": " + reason;
    }
};

// An accepted connection on its way to the core, which owns it from then on.
struct NewConnection {
    std::unique_ptr<ServerConnection> connection;
};

class Listener {
  public:
    static constexpr int kBacklog = 249;

    Listener() = default;
    ~Listener() { Close(); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    static constexpr const char* kAnyAddress = "0.0.0.0";

    // Nothing when it listens (or already did); otherwise why not. Port 0 takes an ephemeral one.
    // address: empty for every IPv6 and IPv4 address, else one address or host name.
    std::optional<ListenFailure> Open(const std::string& address, int port,
                                      platform::MessageTarget<NewConnection> core);
    // Where it listens, for the log: "0.0.0.0:50000 and [::]:50000", "[::1]:50000".
    std::string Where() const;
    void Close();
    bool IsListening() const { return thread_.joinable(); }
    int Port() const { return port_; }

  private:
    void AcceptLoop(platform::MessageTarget<NewConnection> core);

    platform::TcpSocket socket_;  // used by the accept thread while it runs
    platform::Event stop_{platform::Event::ResetMode::Manual};
    std::atomic<bool> stopping_{false};
    int port_ = 0;
    std::string address_;
    std::thread thread_;
};

}  // namespace quillbox::server
