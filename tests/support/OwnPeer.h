// A peer that speaks Quillbox's own protocol with the shared protocol/own code, request by
// request, for end-to-end tests of the real server: it sends what a test tells it to, also what
// no well-behaved client would. One thread; one connection per object.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Tcp.h"
#include "protocol/own/Content.h"
#include "protocol/own/FrameChannel.h"
#include "protocol/own/TcpSocketTransport.h"
#include "protocol/own/TlsConnection.h"

namespace quillbox::test {

class OwnPeer {
  public:
    struct Answer {
        bool received = false;  // a RESULT or ERROR came (else the connection ended)
        protocol::own::FrameType type = protocol::own::FrameType::Result;
        protocol::own::ResultCode code = protocol::own::ResultCode::ServerError;
        std::string message;
        bool Is(protocol::own::ResultCode c) const {
            return received && type == protocol::own::FrameType::Result && code == c;
        }
    };
    struct Content {
        bool complete = false;  // FILE, DATA ... END, and the SHA-256 matched
        std::uint64_t size = 0, time = 0;
        protocol::own::Encoding encoding = protocol::own::Encoding::Raw;
        std::string bytes;
        Answer answer;  // when a RESULT came instead of FILE
    };

    static constexpr int kWaitMs = 10'000;

    // TCP connect to host (an address) and the TLS handshake; the server's fingerprint is kept.
    bool Connect(const std::string& host, int port);
    const std::string& Fingerprint() const { return fingerprint_; }
    // HELLO with version 1: the version the server answers, 0 when it did not.
    int Hello(std::uint16_t version = 1, std::uint32_t features = 0);
    // The feature bits the server's HELLO_OK agreed to.
    std::uint32_t Features() const { return features_; }
    struct SubscribeLogin {
        std::string project, user, password;
    };
    Answer Subscribe(const std::vector<SubscribeLogin>& logins, const std::string& globalKey);
    // The project named by the next NOTICE (other frames are passed over); none when no notice
    // came within waitMs or the connection ended.
    std::optional<std::string> AwaitNotice(int waitMs);
    Answer Login(const std::string& user, const std::string& project, const std::string& password,
                 const std::string& globalKey);

    // A request and its RESULT (or ERROR).
    Answer Request(protocol::own::FrameType type, const std::vector<std::uint8_t>& payload = {});
    // A request answered with content (LISTING, DOWNLOAD, DOWNLOAD_LOGS).
    Content Fetch(protocol::own::FrameType type, const std::vector<std::uint8_t>& payload = {});
    Content Download(const std::string& folder, const std::string& file);
    // UPLOAD in frames of frameSize; digest replaces the real SHA-256 when given.
    Answer Upload(const std::string& folder, const std::string& file, std::uint64_t time,
                  const std::string& content,
                  protocol::own::Encoding encoding = protocol::own::Encoding::Raw,
                  std::optional<protocol::own::Sha256Digest> digest = std::nullopt,
                  std::size_t frameSize = 256 * 1024);

    // Raw frames, for what no client would send.
    bool Send(protocol::own::FrameType type, std::uint8_t flags, std::uint32_t id,
              const std::vector<std::uint8_t>& payload);
    // The answer to a request sent with Send.
    Answer Await(std::uint32_t id) { return ReadAnswer(id); }
    // True when the server ends the connection (after an ERROR, if any) within waitMs.
    bool EndsConnection(int waitMs = kWaitMs);
    std::uint32_t NextId() { return nextId_++; }

  private:
    Answer ReadAnswer(std::uint32_t id);

    platform::TcpSocket socket_;
    std::unique_ptr<protocol::own::TcpSocketTransport> transport_;
    std::unique_ptr<protocol::own::TlsConnection> tls_;
    std::unique_ptr<protocol::own::FrameChannel> frames_;
    std::string fingerprint_;
    std::uint32_t nextId_ = 1;
    std::uint32_t features_ = 0;
};

}  // namespace quillbox::test
