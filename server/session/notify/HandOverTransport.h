// The byte stream under an own-protocol connection that may change hands: first the slot's
// ServerConnection (with the bytes the slot read first), then, once taken over for a
// subscription, the socket itself without waiting, for the event loop. Used by one thread at a
// time: the slot's, then the loop's.
#pragma once

#include <optional>

#include "platform/Tcp.h"
#include "server/session/own/ServerConnectionTransport.h"

namespace quillbox::server {

class HandOverTransport : public protocol::own::ByteTransport {
  public:
    HandOverTransport(ServerConnection& connection, std::span<const std::uint8_t> firstBytes)
        : slot_(connection, firstBytes) {}

    // From now on the socket carries the stream; nothing is ever waited for.
    void TakeOver(platform::TcpSocket socket) { socket_ = std::move(socket); }
    bool TakenOver() const { return socket_.has_value(); }
    const platform::TcpSocket* Socket() const { return socket_ ? &*socket_ : nullptr; }

    int ReceiveSome(std::span<std::uint8_t> buffer, int timeoutMs) override {
        if (!socket_) {
            return slot_.ReceiveSome(buffer, timeoutMs);
        }
        const long n = socket_->ReceiveNow(buffer.data(), buffer.size());
        if (n > 0) {
            return static_cast<int>(n);
        }
        return n == 0 && !socket_->PeerClosed() ? 0 : kClosed;
    }
    // The loop cannot wait for a peer that does not read: what the system does not take at once
    // breaks the connection (the peer subscribes again).
    bool SendAll(std::span<const std::uint8_t> bytes) override {
        if (!socket_) {
            return slot_.SendAll(bytes);
        }
        return socket_->SendNow(bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
    }

  private:
    ServerConnectionTransport slot_;
    std::optional<platform::TcpSocket> socket_;
};

}  // namespace quillbox::server
