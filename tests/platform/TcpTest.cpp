#include "platform/Tcp.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace quillbox::platform {
namespace {

// A listener on an ephemeral loopback port and one connection accepted from it.
struct LoopbackPair {
    TcpSocket listener;
    TcpSocket client;
    TcpSocket accepted;
    PeerAddress peer;

    bool Open(const std::string& host = "127.0.0.1") {
        return listener.Listen(0, 5) && client.Create() &&
               client.Connect(host, listener.LocalPort()) && listener.Accept(accepted, peer, 2000);
    }
};

TEST(TcpTest, ConnectAcceptAndPeerAddress) {
    LoopbackPair p;
    ASSERT_TRUE(p.Open());
    EXPECT_EQ(p.peer.bytes, (std::array<std::uint8_t, 4>{127, 0, 0, 1}));
    EXPECT_EQ(p.peer.port, p.client.LocalPort());
    PeerAddress fromClient;
    ASSERT_TRUE(p.client.GetPeerAddress(fromClient));
    EXPECT_EQ(fromClient.port, p.listener.LocalPort());
}

TEST(TcpTest, ConnectByHostName) {
    LoopbackPair p;
    ASSERT_TRUE(p.Open("localhost"));
}

TEST(TcpTest, UnresolvableNameIsInvalidArgument) {
    TcpSocket s;
    ASSERT_TRUE(s.Create());
    EXPECT_FALSE(s.Connect("no-such-host.invalid", 50000));
    EXPECT_EQ(s.LastError(), kSockInvalidArgument);
}

TEST(TcpTest, NothingListeningIsRefused) {
    int port = 0;
    {
        TcpSocket probe;
        ASSERT_TRUE(probe.Listen(0, 1));
        port = probe.LocalPort();
    }
    TcpSocket s;
    ASSERT_TRUE(s.Create());
    EXPECT_FALSE(s.Connect("127.0.0.1", port));
    EXPECT_EQ(s.LastError(), kSockConnectionRefused);
}

TEST(TcpTest, IPv6AddressesAreConnectedAsSuch) {
    int port = 0;
    {
        TcpSocket probe;
        ASSERT_TRUE(probe.Listen(0, 1));
        port = probe.LocalPort();
    }
    // Refused (not "invalid argument"): the address was taken as IPv6 and tried.
    for (const char* host : {"::1", "[::1]"}) {
        TcpSocket s;
        ASSERT_TRUE(s.Create());
        EXPECT_FALSE(s.Connect(host, port)) << host;
        EXPECT_EQ(s.LastError(), kSockConnectionRefused) << host;
    }
    TcpSocket s;
    ASSERT_TRUE(s.Create());
    EXPECT_FALSE(s.Connect("[::1", port));
    EXPECT_EQ(s.LastError(), kSockInvalidArgument);
}

TEST(TcpTest, PortInUse) {
    TcpSocket first;
    ASSERT_TRUE(first.Listen(0, 1));
    TcpSocket second;
    EXPECT_FALSE(second.Listen(first.LocalPort(), 1));
    EXPECT_EQ(second.LastError(), kSockAddressInUse);
}

TEST(TcpTest, ReceiveForReturnsWhatArrivedByTheDeadline) {
    LoopbackPair p;
    ASSERT_TRUE(p.Open());
    ASSERT_TRUE(p.accepted.SendAll("abcd", 4));
    char buf[16] = {};
    EXPECT_EQ(p.client.ReceiveFor(buf, 7, 100), 4u);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    // Those four are gone from the stream.
    EXPECT_EQ(p.client.ReceiveNow(buf, sizeof buf), 0);
    EXPECT_EQ(p.client.LastError(), kSockWouldBlock);
}

TEST(TcpTest, ReceiveForTakesOnlyWhatWasAskedFor) {
    LoopbackPair p;
    ASSERT_TRUE(p.Open());
    const std::string twenty = "0123456789abcdefghij";
    ASSERT_TRUE(p.accepted.SendAll(twenty.data(), twenty.size()));
    char buf[32] = {};
    EXPECT_EQ(p.client.ReceiveFor(buf, 7, 1000), 7u);
    EXPECT_EQ(std::string(buf, 7), "0123456");
    EXPECT_EQ(p.client.ReceiveFor(buf, 13, 1000), 13u);
    EXPECT_EQ(std::string(buf, 13), "789abcdefghij");
}

TEST(TcpTest, ReceiveForGathersBytesSentInPieces) {
    LoopbackPair p;
    ASSERT_TRUE(p.Open());
    ASSERT_TRUE(p.accepted.SendAll("ab", 2));
    ASSERT_TRUE(p.accepted.SendAll("cde", 3));
    char buf[8] = {};
    EXPECT_EQ(p.client.ReceiveFor(buf, 5, 1000), 5u);
    EXPECT_EQ(std::string(buf, 5), "abcde");
}

TEST(TcpTest, PeerCloseIsSeen) {
    LoopbackPair p;
    ASSERT_TRUE(p.Open());
    EXPECT_EQ(p.accepted.WaitReadable(0), TcpSocket::WaitResult::Timeout);
    ASSERT_TRUE(p.client.SendAll("x", 1));
    EXPECT_EQ(p.accepted.WaitReadable(1000), TcpSocket::WaitResult::Readable);
    char c = 0;
    EXPECT_EQ(p.accepted.ReceiveNow(&c, 1), 1);
    p.client.Close();
    EXPECT_EQ(p.accepted.WaitReadable(1000), TcpSocket::WaitResult::PeerClosed);
    EXPECT_EQ(p.accepted.ReceiveNow(&c, 1), 0);
    EXPECT_TRUE(p.accepted.PeerClosed());
}

TEST(TcpTest, SendToClosedPeerFailsWithoutSignal) {
    LoopbackPair p;
    ASSERT_TRUE(p.Open());
    p.accepted.Close();
    std::string big(1 << 16, 'x');
    bool ok = true;
    for (int i = 0; i < 50 && ok; ++i) {
        ok = p.client.SendAll(big.data(), big.size());
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(p.client.LastError(), kSockConnectionReset);
}

TEST(TcpTest, AcceptTimesOut) {
    TcpSocket listener;
    ASSERT_TRUE(listener.Listen(0, 1));
    TcpSocket c;
    PeerAddress peer;
    EXPECT_FALSE(listener.Accept(c, peer, 10));
    EXPECT_EQ(listener.LastError(), kSockWouldBlock);
}

TEST(TcpTest, OperationsOnClosedSocketFail) {
    TcpSocket s;
    EXPECT_FALSE(s.SendAll("x", 1));
    EXPECT_EQ(s.LastError(), kSockNotSocket);
    char c;
    EXPECT_EQ(s.ReceiveNow(&c, 1), -1);
    EXPECT_EQ(s.ReceiveFor(&c, 1, 0), 0u);
}

TEST(TcpTest, ErrnoMapping) {
    struct Case {
        int err;
        int code;
    } cases[] = {{ECONNREFUSED, 10061}, {EADDRINUSE, 10048}, {EINVAL, 10022},
                 {ETIMEDOUT, 10060},    {ECONNRESET, 10054}, {ENOTCONN, 10057},
                 {EISCONN, 10056},      {EAGAIN, 10035},     {ENETUNREACH, 10051},
                 {EMFILE, 10024},       {ENOENT, kSockOther}};
    for (const Case& c : cases) {
        EXPECT_EQ(SocketErrorFromErrno(c.err), c.code) << c.err;
    }
}

}  // namespace
}  // namespace quillbox::platform

namespace quillbox::platform {
namespace {

TEST(TcpListenOnTest, EveryAddressTakesIPv4AndNamesItsPeer) {
    TcpSocket listener;
    ASSERT_TRUE(listener.ListenOn("", 0, 2));
    TcpSocket client, accepted;
    PeerAddress peer;
    ASSERT_TRUE(client.Create());
    ASSERT_TRUE(client.Connect("127.0.0.1", listener.LocalPort()));
    ASSERT_TRUE(listener.Accept(accepted, peer, 2000));
    EXPECT_FALSE(peer.ipv6);
    EXPECT_EQ(peer.text, "127.0.0.1");
    EXPECT_EQ(peer.bytes, (std::array<std::uint8_t, 4>{127, 0, 0, 1}));
    EXPECT_EQ(peer.port, client.LocalPort());
}

TEST(TcpListenOnTest, OneAddressOrNameAndNamesThatDoNotResolve) {
    for (const char* address : {"127.0.0.1", "localhost"}) {
        TcpSocket listener;
        ASSERT_TRUE(listener.ListenOn(address, 0, 2)) << address;
        TcpSocket client;
        ASSERT_TRUE(client.Create());
        EXPECT_TRUE(client.Connect("127.0.0.1", listener.LocalPort())) << address;
    }
    TcpSocket listener;
    EXPECT_FALSE(listener.ListenOn("no-such-host.invalid", 0, 2));
    EXPECT_EQ(listener.LastError(), kSockInvalidArgument);
}

}  // namespace
}  // namespace quillbox::platform
