#include "server/session/Listener.h"

#include <memory>

#include "server/model/ServerMessages.h"
#include "server/session/SocketErrorReport.h"
#include "server/session/TcpServerConnection.h"

namespace quillbox::server {

namespace {
constexpr int kAcceptWaitMs = 100;
}

bool Listener::Open(int port, platform::MessageTarget core) {
    if (IsListening()) {
        return true;
    }
    // Failures before the first successful listen are shown; later ones are silent.
    if (!socket_.Create()) {
        if (showErrors_) {
            ReportSocketError(socket_.LastError());
        }
        return false;
    }
    if (!socket_.Listen(port, kBacklog)) {
        if (showErrors_) {
            ReportSocketError(socket_.LastError());
        }
        socket_.Close();
        return false;
    }
    showErrors_ = false;
    port_ = socket_.LocalPort();
    stop_.Reset();
    stopping_ = false;
    thread_ = std::thread([this, core] { AcceptLoop(core); });
    return true;
}

void Listener::Close() {
    if (thread_.joinable()) {
        stopping_ = true;
        stop_.Set();
        thread_.join();
    }
    socket_.Close();
}

void Listener::AcceptLoop(platform::MessageTarget core) {
    while (!stopping_.load()) {
        platform::TcpSocket connection;
        platform::PeerAddress peer;
        if (!socket_.Accept(connection, peer, kAcceptWaitMs)) {
            if (socket_.LastError() != platform::kSockWouldBlock) {
                stop_.Wait(kAcceptWaitMs);  // e.g. out of descriptors: do not spin
            }
            continue;
        }
        std::unique_ptr<ServerConnection> accepted =
            std::make_unique<TcpServerConnection>(std::move(connection), peer);
        // When the core is gone the message and with it the connection are dropped and closed.
        core.PostRecord(WM_NEW_CONNECTION, std::move(accepted));
    }
}

}  // namespace quillbox::server
