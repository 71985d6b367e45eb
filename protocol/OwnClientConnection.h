// The client's end of one own-protocol connection: TCP to the server's address, TLS with the
// server's identity checked against the pin before any frame goes out, then frames with request
// ids. Requests may be sent ahead (pipelined); answers are taken in request order. Used by one
// thread (its session's); owns the socket and the TLS state.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Tcp.h"
#include "protocol/own/Frame.h"

namespace quillbox::protocol::own {
class FrameChannel;
class TcpSocketTransport;
class TlsConnection;
class TlsContext;
}  // namespace quillbox::protocol::own

namespace quillbox::protocol {

class ServerPin;

class OwnClientConnection {
  public:
    enum class OpenOutcome { Open, Unreachable, TlsFailed, IdentityRefused };
    enum class ReadOutcome { Frame, Lost };

    OwnClientConnection();
    ~OwnClientConnection();
    OwnClientConnection(const OwnClientConnection&) = delete;
    OwnClientConnection& operator=(const OwnClientConnection&) = delete;

    // Connects, completes the handshake and checks the presented identity with pin (pinning it
    // when none is pinned yet). Then sends HELLO. What happened is in Presented/PinnedBefore/
    // Why; only with Open is the connection usable.
    // features: the HELLO's feature bits.
    OpenOutcome Open(const std::string& host, int port, ServerPin& pin, int timeoutMs,
                     std::uint32_t features = 0);
    bool IsOpen() const { return channel_ != nullptr; }
    void Close();

    // The identity the server presented, and what was pinned before this connection (empty
    // when it pinned the presented one now).
    const std::string& Presented() const { return presented_; }
    const std::string& PinnedBefore() const { return pinnedBefore_; }
    bool PinnedNow() const { return pinnedNow_; }
    // Why the last operation failed, for a log line.
    const std::string& Why() const { return why_; }

    // A request with a new id; the id is returned (0 when sending failed: the connection is then
    // closed).
    std::uint32_t Send(own::FrameType type, std::span<const std::uint8_t> payload);
    // A further frame of a request's stream (an upload's DATA).
    bool SendMore(own::FrameType type, std::uint8_t flags, std::uint32_t id,
                  std::span<const std::uint8_t> payload);

    // The next frame from the server, waiting up to timeoutMs. An ERROR frame, a malformed or
    // truncated frame, a time-out or a closed connection: Lost (Why says which), closed.
    ReadOutcome Read(own::FrameHeader& header, int timeoutMs);
    std::span<const std::uint8_t> Payload() const;
    // See FrameChannel::TakePayload.
    void TakePayload(std::vector<std::uint8_t>& buffer);
    // Waits up to timeoutMs until a Read would find bytes (or the end of the connection).
    bool WaitForData(int timeoutMs);

  private:
    bool Fail(const std::string& why);

    platform::TcpSocket socket_;
    std::unique_ptr<own::TcpSocketTransport> transport_;
    std::shared_ptr<own::TlsContext> context_;
    std::unique_ptr<own::TlsConnection> tls_;
    std::unique_ptr<own::FrameChannel> channel_;
    std::uint32_t nextId_ = 1;
    std::string presented_, pinnedBefore_, why_;
    bool pinnedNow_ = false;
};

}  // namespace quillbox::protocol
