#include "server/session/TcpServerConnection.h"

namespace quillbox::server {

TcpServerConnection::TcpServerConnection(platform::TcpSocket socket,
                                         const platform::PeerAddress& peer)
    : socket_(std::move(socket)), port_(peer.port) {
    address_ = !peer.text.empty()
                   ? peer.text
                   : std::to_string(peer.bytes[0]) + "." + std::to_string(peer.bytes[1]) + "." +
                         std::to_string(peer.bytes[2]) + "." + std::to_string(peer.bytes[3]);
}

int TcpServerConnection::Receive(std::span<std::uint8_t> buffer, int timeoutMs) {
    if (!socket_.IsOpen()) {
        return kPeerClosed;
    }
    // One call takes a whole request when it has arrived; the wait happens only when nothing has.
    const long got = socket_.ReceiveWithin(buffer.data(), buffer.size(), timeoutMs);
    if (got > 0) {
        return static_cast<int>(got);
    }
    if (got < 0 || socket_.PeerClosed()) {
        return kPeerClosed;  // a broken connection is over as well; waiting on it would spin
    }
    return 0;
}

bool TcpServerConnection::Send(std::span<const std::uint8_t> bytes) {
    return socket_.IsOpen() && socket_.SendAll(bytes.data(), bytes.size());
}

void TcpServerConnection::Close() {
    socket_.Close();
}

}  // namespace quillbox::server
