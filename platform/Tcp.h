// IPv4 TCP endpoints over POSIX sockets, the stand-in for the Winsock socket class. One thread
// at a time per object; the object owns its descriptor and closes it on destruction.
// Failures leave a socket error number in LastError(), in the Winsock numbering (10061 for a
// refused connect, ...), so that the socket layer above reports the same codes on every system.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quillbox::platform {

// Socket error numbers (Winsock numbering) of the errors a POSIX socket can report.
constexpr int kSockAccess = 10013;
constexpr int kSockFault = 10014;
constexpr int kSockInvalidArgument = 10022;
constexpr int kSockTooManyFiles = 10024;
constexpr int kSockWouldBlock = 10035;
constexpr int kSockInProgress = 10036;
constexpr int kSockNotSocket = 10038;
constexpr int kSockDestAddressRequired = 10039;
constexpr int kSockMessageSize = 10040;
constexpr int kSockProtocolType = 10041;
constexpr int kSockProtocolNotSupported = 10043;
constexpr int kSockSocketTypeNotSupported = 10044;
constexpr int kSockOperationNotSupported = 10045;
constexpr int kSockAddressFamilyNotSupported = 10047;
constexpr int kSockAddressInUse = 10048;
constexpr int kSockAddressNotAvailable = 10049;
constexpr int kSockNetworkDown = 10050;
constexpr int kSockNetworkUnreachable = 10051;
constexpr int kSockNetworkReset = 10052;
constexpr int kSockConnectionAborted = 10053;
constexpr int kSockConnectionReset = 10054;
constexpr int kSockNoBuffers = 10055;
constexpr int kSockIsConnected = 10056;
constexpr int kSockNotConnected = 10057;
constexpr int kSockShutdown = 10058;
constexpr int kSockTimedOut = 10060;
constexpr int kSockConnectionRefused = 10061;
constexpr int kSockHostUnreachable = 10065;
// An errno without a Winsock equivalent.
constexpr int kSockOther = -1;

int SocketErrorFromErrno(int err);

struct PeerAddress {
    std::array<std::uint8_t, 4> bytes{};  // IPv4, network order: bytes[0] is the first number
    int port = 0;
    bool ipv6 = false;  // an IPv6 peer (an IPv4 peer on a dual-stack socket is IPv4)
    std::string text;   // "127.0.0.1" or "::1"
};

class TcpSocket {
  public:
    enum class WaitResult { Readable, PeerClosed, Timeout, Error };

    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(TcpSocket&& other) noexcept;
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // A new IPv4 stream socket (close-on-exec). An open socket is closed first.
    bool Create();
    bool IsOpen() const { return fd_ >= 0; }

    // Before Connect: the local end takes this dotted IPv4 address (the port is the system's
    // choice), for a peer that must come from one of several local addresses.
    bool BindLocal(const std::string& address);

    // Blocking connect by host name, dotted IPv4 or IPv6 address ("::1", also "[::1]"): each
    // address the name resolves to is tried in turn, the socket made anew for its family; the
    // first that answers is kept. A socket bound by BindLocal stays IPv4. A name that does not
    // resolve fails with kSockInvalidArgument; otherwise the last address's error is kept.
    // Waits as long as the system's connect does, per address.
    bool Connect(const std::string& host, int port);

    // Hands over every byte (or fails); a peer that is gone gives an error, never SIGPIPE.
    bool SendAll(const void* data, std::size_t length);
    // Hands over what the system takes now, without waiting: the count (0..length), -1 on error.
    long SendNow(const void* data, std::size_t length);

    // Takes what is waiting, up to max bytes, without waiting. Returns the count (> 0), 0 when
    // nothing is waiting (LastError kSockWouldBlock) or the peer has closed (PeerClosed() true),
    // -1 on any other error.
    long ReceiveNow(void* buffer, std::size_t max);
    // Takes what is waiting, up to max bytes, waiting up to timeoutMs for the first byte: the
    // count (> 0), 0 on time-out or when the peer has closed (PeerClosed() true), -1 on error.
    // One call for a whole answer, where ReceiveFor would take it piece by piece.
    long ReceiveWithin(void* buffer, std::size_t max, int timeoutMs);
    // Blocking read of up to max bytes: the count, 0 when the peer has closed, -1 on error.
    long Receive(void* buffer, std::size_t max);
    // Collects count bytes, waiting with poll until all of them have arrived or timeoutMs has
    // passed; returns how many it took (0..count). The bytes returned are gone from the stream,
    // bytes beyond count stay. A peer that closes ends the wait early.
    std::size_t ReceiveFor(void* buffer, std::size_t count, int timeoutMs);

    // Waits until data is waiting, the peer has closed, or timeoutMs passes (< 0: forever).
    WaitResult WaitReadable(int timeoutMs);

    // Listener on every local IPv4 address; port 0 takes an ephemeral port (LocalPort tells
    // which).
    bool Listen(int port, int backlog);
    // Listener on one address or host name (the first of its addresses that binds), or with an
    // empty address on every IPv6 and IPv4 address (one dual-stack socket; IPv4 alone where
    // the system has no IPv6). A name that does not resolve fails with kSockInvalidArgument.
    bool ListenOn(const std::string& address, int port, int backlog);
    // Takes one pending connection, waiting up to timeoutMs (< 0: forever). False on time-out
    // (LastError kSockWouldBlock) or error.
    bool Accept(TcpSocket& connection, PeerAddress& peer, int timeoutMs);

    bool GetPeerAddress(PeerAddress& peer) const;
    int LocalPort() const;  // 0 when unknown

    // Shuts both directions down, then releases the descriptor.
    void Close();
    // Shuts both directions down and keeps the descriptor: a thread blocked on the socket wakes,
    // and another may do the same at once (Close is for the socket's one owner).
    void Shutdown();

    bool PeerClosed() const { return peerClosed_; }
    // For a Poller that watches the socket; the socket keeps owning it.
    int Descriptor() const { return fd_; }
    int LastError() const { return lastError_; }
    // The system's error number behind LastError (errno), and the failure in its words.
    int LastSystemError() const { return lastSystemError_; }
    std::string LastReason() const;

  private:
    static constexpr int kUnresolved = -1;  // a host name Connect could not resolve
    bool Fail(int err);

    int fd_ = -1;
    int lastError_ = 0;
    int lastSystemError_ = 0;
    bool peerClosed_ = false;
};

}  // namespace quillbox::platform
