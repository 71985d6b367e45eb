// The raw byte stream a TLS connection runs over: an accepted server connection or a client's
// socket. Used by the one thread that owns the connection.
#pragma once

#include <cstdint>
#include <span>

namespace quillbox::protocol::own {

class ByteTransport {
  public:
    static constexpr int kClosed = -1;

    virtual ~ByteTransport() = default;
    // Waits up to timeoutMs for bytes: the count read (at most buffer.size()), 0 when none came,
    // kClosed when the peer closed or the connection broke.
    virtual int ReceiveSome(std::span<std::uint8_t> buffer, int timeoutMs) = 0;
    // Sends every byte; false when the connection broke.
    virtual bool SendAll(std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace quillbox::protocol::own
