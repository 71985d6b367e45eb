// One accepted connection as the connection thread and its SessionHandler see it. Used by the
// slot's thread only (after the hand-over); the slot owns it while it is assigned.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/Tcp.h"

namespace quillbox::server {

class ServerConnection {
  public:
    static constexpr int kPeerClosed = -1;

    virtual ~ServerConnection() = default;
    // Waits up to timeoutMs for bytes: the count read (at most buffer.size()), 0 when none came,
    // kPeerClosed when the peer closed or the connection broke.
    virtual int Receive(std::span<std::uint8_t> buffer, int timeoutMs) = 0;
    // Sends all bytes; false when the connection broke.
    virtual bool Send(std::span<const std::uint8_t> bytes) = 0;
    virtual void Close() = 0;
    virtual std::string PeerAddress() const = 0;  // dotted IPv4 or IPv6 text ("::1")
    virtual int PeerPort() const = 0;
    // The socket itself, for an event loop that takes the connection over (none where the
    // connection is not a socket); the connection is closed afterwards.
    virtual std::optional<platform::TcpSocket> TakeSocket() { return std::nullopt; }
};

}  // namespace quillbox::server
