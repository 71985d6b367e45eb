#include "protocol/socket/ProtocolSocket.h"

namespace quillbox::protocol {

ProtocolSocket::ProtocolSocket(Role role)
    : serverSide_(role != Role::ClientConnection),
      acceptedConnection_(role == Role::AcceptedConnection) {}

bool ProtocolSocket::Create() {
    serverSide_ = false;
    port_ = 0;
    if (created_) {
        return true;
    }
    if (!socket_.Create()) {
        ReportSocketError();
        created_ = false;
        connected_ = false;
        return false;
    }
    created_ = true;
    connected_ = false;
    return true;
}

bool ProtocolSocket::Connect(const std::string& host, int port) {
    if (!created_) {
        ReportError(kSocketErrNotInitialised);
        return false;
    }
    if (serverSide_) {
        ReportError(kSocketErrServerCannotConnect);
        return false;
    }
    if (connected_) {
        return true;
    }
    connecting_ = true;
    bool ok = socket_.Connect(host, port);
    if (!ok && socket_.LastError() == platform::kSockIsConnected) {
        ok = true;
    }
    connecting_ = false;
    if (!ok) {
        ReportSocketError();
    } else {
        platform::PeerAddress peer;
        if (socket_.GetPeerAddress(peer)) {
            peerAddress_ = peer.bytes;
        }
    }
    connected_ = ok;
    return ok;
}

bool ProtocolSocket::Send(const std::uint8_t* data, std::size_t length) {
    if (!acceptedConnection_) {
        if (!created_) {
            ReportError(kSocketErrNotInitialised);
            return false;
        }
        if (!connected_) {
            ReportError(kSocketErrNotConnectedToServer);
            return false;
        }
    }
    if (!socket_.SendAll(data, length)) {
        ReportSocketError();
        return false;
    }
    return true;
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

bool ProtocolSocket::Listen(int port, int backlog) {
    serverSide_ = true;
    if (!socket_.Listen(port, backlog)) {
        ReportSocketError();
        socket_.Close();
        created_ = false;
        return false;
    }
    created_ = true;
    port_ = socket_.LocalPort();
    return true;
}

std::unique_ptr<ProtocolSocket> ProtocolSocket::Accept(int timeoutMs) {
    if (!created_) {
        ReportError(kSocketErrNotInitialised);
        return nullptr;
    }
    auto connection = std::make_unique<ProtocolSocket>(Role::AcceptedConnection);
    connection->SetShowErrors(false);
    platform::PeerAddress peer;
    if (!socket_.Accept(connection->socket_, peer, timeoutMs)) {
        if (socket_.LastError() != platform::kSockWouldBlock) {
            ReportSocketError();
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
