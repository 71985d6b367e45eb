// An accepted ServerConnection as the byte stream under TLS, giving back first the bytes the
// slot read to tell the protocols apart. Used by the slot's thread only.
#pragma once

#include <algorithm>
#include <vector>

#include "protocol/own/ByteTransport.h"
#include "server/session/ServerConnection.h"

namespace quillbox::server {

class ServerConnectionTransport : public protocol::own::ByteTransport {
  public:
    ServerConnectionTransport(ServerConnection& connection,
                              std::span<const std::uint8_t> firstBytes)
        : connection_(connection), replay_(firstBytes.begin(), firstBytes.end()) {}

    int ReceiveSome(std::span<std::uint8_t> buffer, int timeoutMs) override {
        if (replayed_ < replay_.size()) {
            const std::size_t n = std::min(buffer.size(), replay_.size() - replayed_);
            std::copy_n(replay_.begin() + static_cast<std::ptrdiff_t>(replayed_), n,
                        buffer.begin());
            replayed_ += n;
            return static_cast<int>(n);
        }
        const int got = connection_.Receive(buffer, timeoutMs);
        return got == ServerConnection::kPeerClosed ? kClosed : got;
    }
    bool SendAll(std::span<const std::uint8_t> bytes) override { return connection_.Send(bytes); }

  private:
    ServerConnection& connection_;
    std::vector<std::uint8_t> replay_;
    std::size_t replayed_ = 0;
};

}  // namespace quillbox::server
