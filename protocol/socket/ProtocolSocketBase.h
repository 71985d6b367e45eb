// Base of the protocol's TCP endpoint: the handle, the last failure as a Status (the layer's
// code, errno, its report text), the plain reads and the peer's address. Failures are handed up,
// never shown here. One thread at a time per object; the object owns its handle.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/status/Status.h"
#include "platform/Tcp.h"

namespace quillbox::protocol {

// The layer's own error codes; the others are socket error numbers (platform/Tcp.h).
constexpr int kSocketErrServerCannotConnect = 0;
constexpr int kSocketErrNotInitialised = 1;
constexpr int kSocketErrNotConnectedToClient = 2;
constexpr int kSocketErrNotConnectedToServer = 3;
constexpr int kSocketErrNotAccepted = 4;

class ProtocolSocketBase {
  public:
    // What one Receive takes at most: the server's unit of dispatch.
    static constexpr std::size_t kReceiveUnit = 1500;

    ProtocolSocketBase() = default;
    virtual ~ProtocolSocketBase() = default;
    ProtocolSocketBase(const ProtocolSocketBase&) = delete;
    ProtocolSocketBase& operator=(const ProtocolSocketBase&) = delete;

    // The text of an error code; unknown codes give "An unknow error occured".
    static std::string ErrorText(int code);

    // Reads what is waiting, at most kReceiveUnit bytes, without waiting. 0 when nothing is
    // there (no failure) or on an error (LastStatus) or when the peer has closed (PeerClosed).
    std::size_t Receive(std::uint8_t* buffer);
    // Reads up to count bytes that are waiting; 0 on error (LastStatus).
    std::size_t ReceiveCount(std::uint8_t* buffer, std::size_t count);

    // "%d.%d.%d.%d" of the peer address, each number 0-255.
    std::string PeerAddressText() const;

    void Close();

    bool IsCreated() const { return created_; }
    bool PeerClosed() const { return socket_.PeerClosed(); }
    int LastError() const { return lastError_; }
    // The last failure: code as LastError, the errno behind a socket error, and the code's text
    // with " !" (the layer's report text). Success before any failure.
    const Status& LastStatus() const { return lastStatus_; }
    // The last failure of the socket itself in the system's words ("Connection refused").
    std::string LastReason() const { return socket_.LastReason(); }
    const std::array<std::uint8_t, 4>& PeerAddressBytes() const { return peerAddress_; }

  protected:
    // Records the code as the last failure and returns it.
    Status Fail(int code, int sysErrno = 0);
    Status FailFromSocket() { return Fail(socket_.LastError(), socket_.LastSystemError()); }

    platform::TcpSocket socket_;
    int lastError_ = 0;
    Status lastStatus_;
    bool created_ = false;
    std::array<std::uint8_t, 4> peerAddress_{};
};

}  // namespace quillbox::protocol
