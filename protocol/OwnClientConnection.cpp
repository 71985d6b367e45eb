#include "protocol/OwnClientConnection.h"

#include "protocol/ServerPin.h"
#include "protocol/own/FrameChannel.h"
#include "protocol/own/Payload.h"
#include "protocol/own/TcpSocketTransport.h"
#include "protocol/own/TlsConnection.h"

namespace quillbox::protocol {

using own::FrameHeader;
using own::FrameType;

OwnClientConnection::OwnClientConnection() = default;

OwnClientConnection::~OwnClientConnection() {
    Close();
}

bool OwnClientConnection::Fail(const std::string& why) {
    why_ = why;
    Close();
    return false;
}

void OwnClientConnection::Close() {
    if (tls_ && channel_) {
        tls_->Close();
    }
    channel_.reset();
    tls_.reset();
    transport_.reset();
    socket_.Close();
}

OwnClientConnection::OpenOutcome OwnClientConnection::Open(const std::string& host, int port,
                                                           ServerPin& pin, int timeoutMs,
                                                           std::uint32_t features) {
    Close();
    why_.clear();
    presented_.clear();
    pinnedBefore_.clear();
    pinnedNow_ = false;
    nextId_ = 1;
    if (!socket_.Create() || !socket_.Connect(host, port)) {
        why_ = socket_.LastReason();
        socket_.Close();
        return OpenOutcome::Unreachable;
    }
    const bool bySystem = pin.BySystem();
    if (!context_ || context_->VerifiesByCa() != bySystem) {
        std::string error;
        context_ = own::TlsContext::ForClient(bySystem, error);
        if (!context_) {
            Fail(error);
            return OpenOutcome::TlsFailed;
        }
    }
    transport_ = std::make_unique<own::TcpSocketTransport>(socket_);
    tls_ = std::make_unique<own::TlsConnection>(context_, *transport_);
    presented_ = tls_->Connect(host, timeoutMs);
    if (presented_.empty()) {
        Fail(tls_->LastError().empty() ? "the TLS handshake failed" : tls_->LastError());
        return OpenOutcome::TlsFailed;
    }
    // Nothing of ours has gone out yet: a server that is not the pinned one hears nothing.
    const ServerPin::Verdict verdict = pin.Check(presented_, pinnedBefore_);
    if (verdict == ServerPin::Verdict::Refused) {
        why_ = "another server identity";
        socket_.Close();  // no closing notice either: nothing at all is sent to it
        tls_.reset();
        transport_.reset();
        return OpenOutcome::IdentityRefused;
    }
    pinnedNow_ = verdict == ServerPin::Verdict::PinnedNow;
    // Every request here is followed by a read of its answer, which sends what waits.
    tls_->HoldWritesUntilRead();
    channel_ = std::make_unique<own::FrameChannel>(*tls_);
    own::PayloadWriter hello;
    hello.U16(own::kProtocolVersion).U32(features);
    if (Send(FrameType::Hello, hello.Data()) == 0) {
        return OpenOutcome::TlsFailed;
    }
    return OpenOutcome::Open;
}

std::uint32_t OwnClientConnection::Send(FrameType type, std::span<const std::uint8_t> payload) {
    if (!channel_) {
        return 0;
    }
    const std::uint32_t id = nextId_++;
    if (nextId_ == 0) {
        nextId_ = 1;
    }
    if (!channel_->Send(type, 0, id, payload)) {
        Fail("the connection broke while sending");
        return 0;
    }
    return id;
}

bool OwnClientConnection::SendMore(FrameType type, std::uint8_t flags, std::uint32_t id,
                                   std::span<const std::uint8_t> payload) {
    if (!channel_) {
        return false;
    }
    if (!channel_->Send(type, flags, id, payload)) {
        return Fail("the connection broke while sending");
    }
    return true;
}

OwnClientConnection::ReadOutcome OwnClientConnection::Read(FrameHeader& header, int timeoutMs) {
    if (!channel_) {
        why_ = "not connected";
        return ReadOutcome::Lost;
    }
    switch (channel_->Read(header, timeoutMs)) {
        case own::FrameChannel::ReadStatus::Frame:
            break;
        case own::FrameChannel::ReadStatus::Timeout:
            Fail("no answer from the server in time");
            return ReadOutcome::Lost;
        case own::FrameChannel::ReadStatus::Closed:
            Fail(tls_ && !tls_->LastError().empty() ? tls_->LastError()
                                                    : "the server closed the connection");
            return ReadOutcome::Lost;
        case own::FrameChannel::ReadStatus::Malformed:
            Fail("a malformed frame from the server");
            return ReadOutcome::Lost;
    }
    if (header.type == FrameType::Error) {
        own::PayloadReader reader(channel_->Payload());
        reader.U8();
        const std::string message = reader.Str();
        Fail("the server ended the connection" + (message.empty() ? "" : ": " + message));
        return ReadOutcome::Lost;
    }
    return ReadOutcome::Frame;
}

std::span<const std::uint8_t> OwnClientConnection::Payload() const {
    return channel_ ? channel_->Payload() : std::span<const std::uint8_t>{};
}

void OwnClientConnection::TakePayload(std::vector<std::uint8_t>& buffer) {
    if (channel_) {
        channel_->TakePayload(buffer);
    }
}

}  // namespace quillbox::protocol

namespace quillbox::protocol {

bool OwnClientConnection::WaitForData(int timeoutMs) {
    if (!channel_) {
        return true;  // a Read tells at once that nothing is connected
    }
    if (tls_->Buffered()) {
        return true;
    }
    return socket_.WaitReadable(timeoutMs) != platform::TcpSocket::WaitResult::Timeout;
}

}  // namespace quillbox::protocol
