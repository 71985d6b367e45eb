// The protocol's TCP endpoint: a client connection, the server's listener or one connection the
// server accepted. One thread at a time per object; the object owns its handle, and Accept hands
// the new connection's object to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "protocol/socket/ProtocolSocketBase.h"

namespace quillbox::protocol {

class ProtocolSocket : public ProtocolSocketBase {
  public:
    using WaitResult = platform::TcpSocket::WaitResult;

    // What the object is for; Create and Listen may still turn one into the other.
    enum class Role { ClientConnection, Listener, AcceptedConnection };

    explicit ProtocolSocket(Role role = Role::ClientConnection);

    // Client side: a fresh stream socket. Success when it exists already.
    Status Create();
    // Blocking connect by host name or dotted IPv4 address; success when already connected.
    // Refused on a server-side object (code 0) and before Create (code 1).
    Status Connect(const std::string& host, int port);
    // All bytes in one go, or the failure.
    Status Send(const std::uint8_t* data, std::size_t length);
    Status Send(std::span<const std::uint8_t> data) { return Send(data.data(), data.size()); }
    // Client side: count bytes, or fewer when timeoutMs passed first; the bytes returned are
    // removed from the stream, later ones stay. Waits with poll.
    std::size_t ReceiveWithTimeout(std::uint8_t* buffer, std::size_t count, int timeoutMs);
    // Client side: what has arrived, up to max bytes, waiting up to timeoutMs for the first of
    // them; 0 when nothing came (time-out, or the peer closed), -1 when the connection failed.
    long ReceiveAvailable(std::uint8_t* buffer, std::size_t max, int timeoutMs);

    // Server side: listens on every local address; port 0 takes an ephemeral port (Port()).
    Status Listen(int port, int backlog);
    // Listener: the next connection, waiting up to timeoutMs (< 0: forever), as a new
    // ProtocolSocket(Role::AcceptedConnection); nullptr on time-out or error (LastStatus).
    std::unique_ptr<ProtocolSocket> Accept(int timeoutMs);
    // Waits until data is waiting or the peer has closed (the server's connection threads).
    WaitResult WaitForData(int timeoutMs);

    void Close();

    // The listening port (listener) or the peer's port (accepted connection).
    int Port() const { return port_; }
    bool IsConnected() const { return connected_; }
    bool IsServerSide() const { return serverSide_; }
    bool IsAcceptedConnection() const { return acceptedConnection_; }

  private:
    bool serverSide_;
    bool connected_ = false;
    bool connecting_ = false;
    int port_ = 0;
    bool acceptedConnection_;
};

}  // namespace quillbox::protocol
