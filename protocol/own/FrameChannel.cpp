#include "protocol/own/FrameChannel.h"

#include "protocol/own/Payload.h"

namespace quillbox::protocol::own {

bool FrameChannel::Send(FrameType type, std::uint8_t flags, std::uint32_t requestId,
                        std::span<const std::uint8_t> payload) {
    if (payload.size() > kMaxPayload) {
        return false;
    }
    FrameHeader header;
    header.type = type;
    header.flags = flags;
    header.requestId = requestId;
    header.length = static_cast<std::uint32_t>(payload.size());
    const auto head = EncodeHeader(header);
    return tls_.Write(head, payload);
}

bool FrameChannel::SendResult(std::uint32_t requestId, ResultCode code, std::string_view message) {
    PayloadWriter writer;
    writer.U8(static_cast<std::uint8_t>(code)).Str(message);
    return Send(FrameType::Result, 0, requestId, writer.Data());
}

bool FrameChannel::SendError(std::uint32_t requestId, ResultCode code, std::string_view message) {
    PayloadWriter writer;
    writer.U8(static_cast<std::uint8_t>(code)).Str(message);
    return Send(FrameType::Error, 0, requestId, writer.Data());
}

FrameChannel::ReadStatus FrameChannel::Read(FrameHeader& header, int timeoutMs) {
    std::array<std::uint8_t, kHeaderSize> head{};
    std::size_t got = 0;
    switch (tls_.Read(head, timeoutMs, got)) {
        case TlsConnection::ReadStatus::Timeout:
            return ReadStatus::Timeout;
        case TlsConnection::ReadStatus::Closed:
            return ReadStatus::Closed;
        case TlsConnection::ReadStatus::Data:
            break;
    }
    if (got < kHeaderSize && tls_.ReadExact(std::span(head).subspan(got), kRestOfFrameTimeoutMs) !=
                                 TlsConnection::ReadStatus::Data) {
        return ReadStatus::Closed;
    }
    const DecodedHeader decoded = DecodeHeader(head);
    problem_ = decoded.problem;
    if (decoded.problem != HeaderProblem::None) {
        return ReadStatus::Malformed;
    }
    header_ = decoded.header;
    if (payload_.size() < header_.length) {
        payload_.resize(header_.length);
    }
    if (header_.length > 0 &&
        tls_.ReadExact({payload_.data(), header_.length}, kRestOfFrameTimeoutMs) !=
            TlsConnection::ReadStatus::Data) {
        return ReadStatus::Closed;
    }
    header = header_;
    return ReadStatus::Frame;
}

}  // namespace quillbox::protocol::own
