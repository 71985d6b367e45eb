#include "protocol/socket/ProtocolSocket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace quillbox::protocol {
namespace {

// A listener, a client connected to it and the accepted connection.
struct Loopback {
    ProtocolSocket listener{ProtocolSocket::Role::Listener};
    ProtocolSocket client;
    std::unique_ptr<ProtocolSocket> accepted;

    void Open() {
        ASSERT_TRUE(listener.Listen(0, 5));
        ASSERT_NE(listener.Port(), 0);
        ASSERT_TRUE(client.Create());
        ASSERT_TRUE(client.Connect("127.0.0.1", listener.Port()));
        accepted = listener.Accept(2000);
        ASSERT_TRUE(accepted);
    }
    void Send(const std::string& bytes) {
        ASSERT_TRUE(
            accepted->Send(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
};

TEST(ProtocolSocketTest, ReceiveWithTimeoutReturnsTheFewArrivedBytesAndTakesThem) {
    Loopback l;
    l.Open();
    l.Send("abcd");
    std::uint8_t buf[16] = {};
    EXPECT_EQ(l.client.ReceiveWithTimeout(buf, 7, 100), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "abcd");
    l.Send("Z");
    EXPECT_EQ(l.client.ReceiveWithTimeout(buf, 1, 1000), 1u);
    EXPECT_EQ(buf[0], 'Z');  // the four are gone, the next byte is the new one
}

TEST(ProtocolSocketTest, ReceiveWithTimeoutLeavesTheRestInTheStream) {
    Loopback l;
    l.Open();
    l.Send("0123456789ABCDEFGHIJ");
    std::uint8_t buf[32] = {};
    EXPECT_EQ(l.client.ReceiveWithTimeout(buf, 7, 1000), 7u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 7), "0123456");
    EXPECT_EQ(l.client.ReceiveWithTimeout(buf, 32, 100), 13u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 13), "789ABCDEFGHIJ");
}

TEST(ProtocolSocketTest, ReceiveWithTimeoutOnlyForCreatedClientObjects) {
    Loopback l;
    l.Open();
    l.client.Send(reinterpret_cast<const std::uint8_t*>("x"), 1);
    std::uint8_t buf[4];
    EXPECT_EQ(l.accepted->ReceiveWithTimeout(buf, 1, 100), 0u);
    ProtocolSocket never;
    EXPECT_EQ(never.ReceiveWithTimeout(buf, 1, 0), 0u);
}

TEST(ProtocolSocketTest, ServerReceiveWithNothingWaitingIsSilent) {
    Loopback l;
    l.Open();
    std::uint8_t buf[ProtocolSocket::kReceiveUnit];
    EXPECT_EQ(l.accepted->Receive(buf), 0u);
    EXPECT_TRUE(l.accepted->LastStatus().Ok()) << l.accepted->LastStatus();
    EXPECT_EQ(l.accepted->WaitForData(0), ProtocolSocket::WaitResult::Timeout);
    l.client.Send(reinterpret_cast<const std::uint8_t*>("hello"), 5);
    EXPECT_EQ(l.accepted->WaitForData(1000), ProtocolSocket::WaitResult::Readable);
    EXPECT_EQ(l.accepted->Receive(buf), 5u);
    l.client.Close();
    EXPECT_EQ(l.accepted->WaitForData(1000), ProtocolSocket::WaitResult::PeerClosed);
}

TEST(ProtocolSocketTest, AcceptedConnectionKnowsItsPeer) {
    Loopback l;
    l.Open();
    EXPECT_EQ(l.accepted->PeerAddressText(), "127.0.0.1");
    EXPECT_GT(l.accepted->Port(), 0);
    EXPECT_NE(l.accepted->Port(), l.listener.Port());
    EXPECT_TRUE(l.accepted->IsAcceptedConnection());
}

// Exposes the address bytes so the dotted form can be checked for numbers above 127.
class AddressProbe : public ProtocolSocket {
  public:
    void SetAddress(std::array<std::uint8_t, 4> a) { peerAddress_ = a; }
};

TEST(ProtocolSocketTest, DottedAddressTakesBytesUnsigned) {
    AddressProbe p;
    p.SetAddress({200, 1, 255, 128});
    EXPECT_EQ(p.PeerAddressText(), "200.1.255.128");
}

TEST(ProtocolSocketTest, ConnectFailuresArriveAsStatuses) {
    ProtocolSocket notCreated;
    const Status notInitialised = notCreated.Connect("127.0.0.1", 1);
    EXPECT_EQ(notInitialised.Code(), kSocketErrNotInitialised);
    EXPECT_EQ(notInitialised.Message(), "Socket is not initialised !");
    EXPECT_EQ(notInitialised.Errno(), 0);
    EXPECT_EQ(notCreated.LastError(), kSocketErrNotInitialised);
    EXPECT_EQ(notCreated.LastStatus(), notInitialised);

    ProtocolSocket server(ProtocolSocket::Role::Listener);
    ASSERT_TRUE(server.Listen(0, 1));
    EXPECT_EQ(server.Connect("127.0.0.1", server.Port()).Code(), kSocketErrServerCannotConnect);
    EXPECT_EQ(server.LastError(), kSocketErrServerCannotConnect);

    ProtocolSocket c;
    ASSERT_TRUE(c.Create());
    EXPECT_FALSE(c.Connect("no-such-host.invalid", 50000));
    EXPECT_EQ(c.LastError(), 10022);

    int freePort = 0;
    {
        ProtocolSocket probe(ProtocolSocket::Role::Listener);
        ASSERT_TRUE(probe.Listen(0, 1));
        freePort = probe.Port();
    }
    ASSERT_TRUE(c.Create());
    const Status refused = c.Connect("127.0.0.1", freePort);
    EXPECT_FALSE(refused.Ok());
    EXPECT_EQ(refused.Code(), 10061);
    EXPECT_EQ(refused.Errno(), ECONNREFUSED);
    EXPECT_EQ(refused.Message(), "The attempt to connect was rejected !");
    EXPECT_EQ(c.LastError(), 10061);
    EXPECT_FALSE(c.IsConnected());

    ProtocolSocket unconnected;
    ASSERT_TRUE(unconnected.Create());
    EXPECT_EQ(unconnected.Send(reinterpret_cast<const std::uint8_t*>("x"), 1).Code(),
              kSocketErrNotConnectedToServer);
    EXPECT_EQ(unconnected.LastError(), kSocketErrNotConnectedToServer);
}

TEST(ProtocolSocketTest, ConnectTwiceAndReconnectAfterClose) {
    Loopback l;
    l.Open();
    EXPECT_TRUE(l.client.Connect("127.0.0.1", l.listener.Port()));  // no new connection
    EXPECT_FALSE(l.listener.Accept(50));
    l.client.Close();
    EXPECT_FALSE(l.client.IsConnected());
    EXPECT_FALSE(l.client.IsCreated());
    ASSERT_TRUE(l.client.Create());
    ASSERT_TRUE(l.client.Connect("localhost", l.listener.Port()));
    auto second = l.listener.Accept(2000);
    ASSERT_TRUE(second);
    const std::uint8_t ping[] = {0xAA, 0x55, 0x01, 0x02, 0xCC, 0x33, 0x03};
    ASSERT_TRUE(l.client.Send(ping, sizeof ping));
    std::uint8_t buf[ProtocolSocket::kReceiveUnit];
    ASSERT_EQ(second->WaitForData(1000), ProtocolSocket::WaitResult::Readable);
    EXPECT_EQ(second->Receive(buf), sizeof ping);
}

TEST(ProtocolSocketTest, ErrorTexts) {
    EXPECT_EQ(ProtocolSocketBase::ErrorText(0), "Servers are not able to 'Connect'");
    EXPECT_EQ(ProtocolSocketBase::ErrorText(4), "Client not accepted by Server");
    EXPECT_EQ(ProtocolSocketBase::ErrorText(10061), "The attempt to connect was rejected");
    EXPECT_EQ(ProtocolSocketBase::ErrorText(10048), "The specified address is already in use");
    EXPECT_EQ(ProtocolSocketBase::ErrorText(10093),
              "A successful 'AfxSocketInit' must occur before using this API");
    EXPECT_EQ(ProtocolSocketBase::ErrorText(10042), "An unknow error occured");
    EXPECT_EQ(ProtocolSocketBase::ErrorText(-1), "An unknow error occured");
}

TEST(ProtocolSocketTest, ListenOnAPortInUseIsReported) {
    ProtocolSocket first(ProtocolSocket::Role::Listener);
    ASSERT_TRUE(first.Listen(0, 1));
    ProtocolSocket second(ProtocolSocket::Role::Listener);
    const Status inUse = second.Listen(first.Port(), 1);
    EXPECT_EQ(inUse.Code(), 10048);
    EXPECT_EQ(inUse.Errno(), EADDRINUSE);
    EXPECT_EQ(inUse.Message(), "The specified address is already in use !");
    EXPECT_EQ(second.LastError(), 10048);
}

}  // namespace
}  // namespace quillbox::protocol
