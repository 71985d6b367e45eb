#include "server/session/Listener.h"

#include <memory>

#include "platform/SystemError.h"
#include "server/session/TcpServerConnection.h"

namespace quillbox::server {

namespace {
constexpr int kAcceptWaitMs = 100;
}

std::optional<ListenFailure> Listener::Open(const std::string& address, int port,
                                            platform::MessageTarget<NewConnection> core) {
    if (IsListening()) {
        return std::nullopt;
    }
    const std::string shown = address.empty() ? kAnyAddress : address;
    if (port < 0 || port > 65535) {
        return ListenFailure{shown, port, "the port is out of range (1 to 65535)"};
    }
    if (!socket_.ListenOn(address, port, kBacklog)) {
        ListenFailure failure{shown, port, platform::SystemErrorText(socket_.LastSystemError())};
        socket_.Close();
        return failure;
    }
    port_ = socket_.LocalPort();
    address_ = address;
    stop_.Reset();
    stopping_ = false;
    thread_ = std::thread([this, core] { AcceptLoop(core); });
    return std::nullopt;
}

std::string Listener::Where() const {
    const std::string port = std::to_string(port_);
    if (address_.empty()) {
        return std::string(kAnyAddress) + ":" + port + " and [::]:" + port;
    }
    return (address_.find(':') != std::string::npos ? "[" + address_ + "]" : address_) + ":" + port;
}

void Listener::Close() {
    if (thread_.joinable()) {
        stopping_ = true;
        stop_.Set();
        thread_.join();
    }
    socket_.Close();
}

void Listener::AcceptLoop(platform::MessageTarget<NewConnection> core) {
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
        core.Post(NewConnection{std::move(accepted)});
    }
}

}  // namespace quillbox::server
