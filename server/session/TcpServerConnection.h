// An accepted TCP connection as a ServerConnection. Created by the listener's thread, then owned
// by the connection slot it is assigned to and used by that slot's thread only.
#pragma once

#include "platform/Tcp.h"
#include "server/session/ServerConnection.h"

namespace quillbox::server {

class TcpServerConnection : public ServerConnection {
  public:
    TcpServerConnection(platform::TcpSocket socket, const platform::PeerAddress& peer);

    int Receive(std::span<std::uint8_t> buffer, int timeoutMs) override;
    bool Send(std::span<const std::uint8_t> bytes) override;
    void Close() override;
    std::string PeerAddress() const override { return address_; }
    int PeerPort() const override { return port_; }
    std::optional<platform::TcpSocket> TakeSocket() override { return std::move(socket_); }

  private:
    platform::TcpSocket socket_;
    std::string address_;
    int port_ = 0;
};

}  // namespace quillbox::server
