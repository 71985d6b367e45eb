#include "protocol/socket/ProtocolSocket.h"

namespace quillbox::protocol {

ProtocolSocket::ProtocolSocket(Role role)
    : serverSide_(role != Role::ClientConnection),
      acceptedConnection_(role == Role::AcceptedConnection) {}

Status ProtocolSocket::Create() {
    serverSide_ = false;
    port_ = 0;
    if (created_) {
        return {};
    }
    if (!socket_.Create()) {
        created_ = false;
        connected_ = false;
        return FailFromSocket();
    }
    created_ = true;
    connected_ = false;
    return {};
}

Status ProtocolSocket::Connect(const std::string& host, int port) {
    if (!created_) {
        return Fail(kSocketErrNotInitialised);
    }
    if (serverSide_) {
        return Fail(kSocketErrServerCannotConnect);
    }
    if (connected_) {
        return {};
    }
    connecting_ = true;
    bool ok = socket_.Connect(host, port);
    if (!ok && socket_.LastError() == platform::kSockIsConnected) {
        ok = true;
    }
    connecting_ = false;
    connected_ = ok;
    if (!ok) {
        return FailFromSocket();
    }
    platform::PeerAddress peer;
    if (socket_.GetPeerAddress(peer)) {
        peerAddress_ = peer.bytes;
    }
    return {};
}

Status ProtocolSocket::Send(const std::uint8_t* data, std::size_t length) {
    if (!acceptedConnection_) {
        if (!created_) {
            return Fail(kSocketErrNotInitialised);
        }
        if (!connected_) {
            return Fail(kSocketErrNotConnectedToServer);
        }
    }
    if (!socket_.SendAll(data, length)) {
        return FailFromSocket();
    }
    return {};
}

std::size_t ProtocolSocket::ReceiveWithTimeout(std::uint8_t* buffer, std::size_t count,
                                               int timeoutMs) {
    if (serverSide_ || !created_) {
        return 0;
    }
    return socket_.ReceiveFor(buffer, count, timeoutMs);
}

long ProtocolSocket::ReceiveAvailable(std::uint8_t* buffer, std::size_t max, int timeoutMs) {
    if (serverSide_ || !created_) {
        return -1;
    }
    return socket_.ReceiveWithin(buffer, max, timeoutMs);
}

Status ProtocolSocket::Listen(int port, int backlog) {
    serverSide_ = true;
    if (!socket_.Listen(port, backlog)) {
        const Status failure = FailFromSocket();
        socket_.Close();
        created_ = false;
        return failure;
    }
    created_ = true;
    port_ = socket_.LocalPort();
    return {};
}

std::unique_ptr<ProtocolSocket> ProtocolSocket::Accept(int timeoutMs) {
    if (!created_) {
        Fail(kSocketErrNotInitialised);
        return nullptr;
    }
    auto connection = std::make_unique<ProtocolSocket>(Role::AcceptedConnection);
    platform::PeerAddress peer;
    if (!socket_.Accept(connection->socket_, peer, timeoutMs)) {
        if (socket_.LastError() != platform::kSockWouldBlock) {
            FailFromSocket();
        }
        return nullptr;
    }
    connection->port_ = peer.port;
    connection->peerAddress_ = peer.bytes;
    peerAddress_ = peer.bytes;
    return connection;
}

ProtocolSocket::WaitResult ProtocolSocket::WaitForData(int timeoutMs) {
    return socket_.WaitReadable(timeoutMs);
}

void ProtocolSocket::Close() {
    ProtocolSocketBase::Close();
    connected_ = false;
    connecting_ = false;
}

}  // namespace quillbox::protocol
