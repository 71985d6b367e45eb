#include <gtest/gtest.h>

#include <thread>

#include "platform/Tcp.h"
#include "protocol/own/FrameChannel.h"
#include "protocol/own/Payload.h"
#include "protocol/own/TcpSocketTransport.h"
#include "protocol/own/TlsConnection.h"
#include "support/TempDir.h"

namespace quillbox::protocol::own {
namespace {

struct TlsPair {
    test::TempDir dir;
    std::optional<ServerIdentity> identity;
    platform::TcpSocket listener, client, accepted;

    bool Open() {
        bool made = false;
        std::string error;
        identity = LoadOrMakeServerIdentity(dir.path(), made, error);
        platform::PeerAddress peer;
        return identity && listener.Listen(0, 2) && client.Create() &&
               client.Connect("127.0.0.1", listener.LocalPort()) &&
               listener.Accept(accepted, peer, 2000);
    }
};

TEST(TlsConnectionTest, ClientSeesTheFingerprintAndFramesPassBothWays) {
    TlsPair p;
    ASSERT_TRUE(p.Open());
    std::string error;
    auto serverContext = TlsContext::ForServer(*p.identity, error);
    auto clientContext = TlsContext::ForClient(false, error);
    ASSERT_TRUE(serverContext && clientContext) << error;

    std::vector<std::uint8_t> big(kMaxPayload);
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<std::uint8_t>(i * 7);
    }
    std::thread server([&] {
        TcpSocketTransport transport(p.accepted);
        TlsConnection tls(serverContext, transport);
        ASSERT_TRUE(tls.Accept(5000)) << tls.LastError();
        FrameChannel frames(tls);
        FrameHeader header;
        ASSERT_EQ(frames.Read(header, 5000), FrameChannel::ReadStatus::Frame);
        EXPECT_EQ(header.type, FrameType::Hello);
        ASSERT_EQ(frames.Read(header, 5000), FrameChannel::ReadStatus::Frame);
        EXPECT_EQ(header.type, FrameType::Data);
        EXPECT_TRUE(
            std::equal(big.begin(), big.end(), frames.Payload().begin(), frames.Payload().end()));
        EXPECT_TRUE(frames.SendResult(header.requestId, ResultCode::Ok, "fine"));
        EXPECT_EQ(frames.Read(header, 5000), FrameChannel::ReadStatus::Closed);
    });

    TcpSocketTransport transport(p.client);
    TlsConnection tls(clientContext, transport);
    const std::string fingerprint = tls.Connect("localhost", 5000);
    EXPECT_EQ(fingerprint, p.identity->Fingerprint()) << tls.LastError();
    FrameChannel frames(tls);
    PayloadWriter hello;
    hello.U16(kProtocolVersion).U32(0);
    EXPECT_TRUE(frames.Send(FrameType::Hello, 0, 1, hello.Data()));
    EXPECT_TRUE(frames.Send(FrameType::Data, flags::kEnd, 2, big));
    FrameHeader header;
    ASSERT_EQ(frames.Read(header, 5000), FrameChannel::ReadStatus::Frame);
    EXPECT_EQ(header.type, FrameType::Result);
    EXPECT_EQ(header.requestId, 2u);
    PayloadReader result(frames.Payload());
    EXPECT_EQ(result.U8(), 0);
    EXPECT_EQ(result.Str(), "fine");
    tls.Close();
    server.join();
}

// Frames that arrived together stay whole when the connection turns idle between them.
TEST(TlsConnectionTest, BytesReceivedAheadSurviveBecomingIdle) {
    TlsPair p;
    ASSERT_TRUE(p.Open());
    std::string error;
    auto serverContext = TlsContext::ForServer(*p.identity, error);
    auto clientContext = TlsContext::ForClient(false, error);
    ASSERT_TRUE(serverContext && clientContext) << error;
    const std::vector<std::uint8_t> second(3000, 0x5a);
    std::thread client([&] {
        TcpSocketTransport transport(p.client);
        TlsConnection tls(clientContext, transport);
        ASSERT_FALSE(tls.Connect("localhost", 5000).empty()) << tls.LastError();
        tls.HoldWritesUntilRead();  // both frames leave in one send
        FrameChannel frames(tls);
        EXPECT_TRUE(frames.Send(FrameType::Ping, 0, 1, {}));
        EXPECT_TRUE(frames.Send(FrameType::Data, flags::kEnd, 2, second));
        FrameHeader header;
        EXPECT_EQ(frames.Read(header, 5000), FrameChannel::ReadStatus::Frame);
    });
    TcpSocketTransport transport(p.accepted);
    TlsConnection tls(serverContext, transport);
    ASSERT_TRUE(tls.Accept(5000)) << tls.LastError();
    FrameChannel frames(tls);
    FrameHeader header;
    ASSERT_EQ(frames.Read(header, 5000), FrameChannel::ReadStatus::Frame);
    EXPECT_EQ(header.type, FrameType::Ping);
    ASSERT_TRUE(tls.BecomeIdle());
    EXPECT_TRUE(tls.Buffered());
    ASSERT_EQ(frames.Read(header, 5000), FrameChannel::ReadStatus::Frame);
    EXPECT_EQ(header.requestId, 2u);
    EXPECT_TRUE(
        std::equal(second.begin(), second.end(), frames.Payload().begin(), frames.Payload().end()));
    EXPECT_TRUE(frames.SendResult(2, ResultCode::Ok, {}));
    client.join();
}

TEST(TlsConnectionTest, ARecordThatIsNoClientHelloEndsTheHandshake) {
    TlsPair p;
    ASSERT_TRUE(p.Open());
    std::string error;
    auto serverContext = TlsContext::ForServer(*p.identity, error);
    ASSERT_TRUE(serverContext) << error;
    const std::uint8_t notHello[] = {0x16, 0x03, 0x01, 0x00, 0x05, 0x02, 0x00, 0x00, 0x01, 0x00};
    ASSERT_TRUE(p.client.SendAll(notHello, sizeof notHello));
    TcpSocketTransport transport(p.accepted);
    TlsConnection tls(serverContext, transport);
    EXPECT_FALSE(tls.Accept(5000));
    EXPECT_FALSE(tls.LastError().empty());
}

TEST(TlsConnectionTest, HandshakeTimesOutWhenThePeerSaysNothing) {
    TlsPair p;
    ASSERT_TRUE(p.Open());
    std::string error;
    auto serverContext = TlsContext::ForServer(*p.identity, error);
    TcpSocketTransport transport(p.accepted);
    TlsConnection tls(serverContext, transport);
    EXPECT_FALSE(tls.Accept(50));
}

}  // namespace
}  // namespace quillbox::protocol::own
