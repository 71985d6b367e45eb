// A connected platform::TcpSocket as the byte stream under TLS (the client's side). The socket
// stays owned by the caller and must outlive this object; one thread at a time.
#pragma once

#include "platform/Tcp.h"
#include "protocol/own/ByteTransport.h"

namespace quillbox::protocol::own {

class TcpSocketTransport : public ByteTransport {
  public:
    explicit TcpSocketTransport(platform::TcpSocket& socket) : socket_(socket) {}

    int ReceiveSome(std::span<std::uint8_t> buffer, int timeoutMs) override {
        const long n = socket_.ReceiveWithin(buffer.data(), buffer.size(), timeoutMs);
        if (n > 0) {
            return static_cast<int>(n);
        }
        return n == 0 && !socket_.PeerClosed() ? 0 : kClosed;
    }
    bool SendAll(std::span<const std::uint8_t> bytes) override {
        return socket_.SendAll(bytes.data(), bytes.size());
    }

  private:
    platform::TcpSocket& socket_;
};

}  // namespace quillbox::protocol::own
