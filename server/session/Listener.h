// The listening socket on TCPIPListenPort and its accept thread, which posts every accepted
// connection to the core as WM_NEW_CONNECTION. Open and Close belong to the core thread.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "platform/Event.h"
#include "platform/MessageLoop.h"
#include "platform/Tcp.h"

namespace quillbox::server {

class Listener {
  public:
    static constexpr int kBacklog = 249;

    Listener() = default;
    ~Listener() { Close(); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // False when the socket cannot be created or cannot listen; until the first successful
    // listen the socket layer's error text then goes through the message-box bridge, afterwards
    // (a restart) the failure is silent.
    bool Open(int port, platform::MessageTarget core);
    void Close();
    bool IsListening() const { return thread_.joinable(); }
    int Port() const { return port_; }

  private:
    void AcceptLoop(platform::MessageTarget core);

    platform::TcpSocket socket_;  // used by the accept thread while it runs
    platform::Event stop_{platform::Event::ResetMode::Manual};
    std::atomic<bool> stopping_{false};
    bool showErrors_ = true;  // cleared by the first successful listen, for good
    int port_ = 0;
    std::thread thread_;
};

}  // namespace quillbox::server
