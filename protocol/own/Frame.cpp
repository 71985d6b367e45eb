#include "protocol/own/Frame.h"

namespace quillbox::protocol::own {

bool IsKnownFrameType(std::uint8_t type) {
    switch (static_cast<FrameType>(type)) {
        case FrameType::Hello:
        case FrameType::Login:
        case FrameType::LoginRemote:
        case FrameType::Ping:
        case FrameType::Logout:
        case FrameType::Listing:
        case FrameType::Download:
        case FrameType::Upload:
        case FrameType::Delete:
        case FrameType::ChangePassword:
        case FrameType::ScanResultChanged:
        case FrameType::Subscribe:
        case FrameType::ListingSince:
        case FrameType::UploadConfig:
        case FrameType::DownloadLogs:
        case FrameType::ChangeRemotePassword:
        case FrameType::Data:
        case FrameType::HelloOk:
        case FrameType::Result:
        case FrameType::File:
        case FrameType::Error:
        case FrameType::Notice:
            return true;
    }
    return false;
}

bool IsKnownEncoding(std::uint8_t encoding) {
    return encoding == static_cast<std::uint8_t>(Encoding::Raw) ||
           encoding == static_cast<std::uint8_t>(Encoding::Zstd);
}

namespace {

void PutU32(std::uint8_t* out, std::uint32_t v) {
    out[0] = static_cast<std::uint8_t>(v >> 24);
    out[1] = static_cast<std::uint8_t>(v >> 16);
    out[2] = static_cast<std::uint8_t>(v >> 8);
    out[3] = static_cast<std::uint8_t>(v);
}

std::uint32_t GetU32(const std::uint8_t* in) {
    return (std::uint32_t{in[0]} << 24) | (std::uint32_t{in[1]} << 16) |
           (std::uint32_t{in[2]} << 8) | std::uint32_t{in[3]};
}

}  // namespace

std::array<std::uint8_t, kHeaderSize> EncodeHeader(const FrameHeader& header) {
    std::array<std::uint8_t, kHeaderSize> out{};
    out[0] = static_cast<std::uint8_t>(header.type);
    out[1] = header.flags;
    PutU32(&out[4], header.requestId);
    PutU32(&out[8], header.length);
    return out;
}

DecodedHeader DecodeHeader(std::span<const std::uint8_t, kHeaderSize> bytes) {
    DecodedHeader decoded;
    decoded.header.type = static_cast<FrameType>(bytes[0]);
    decoded.header.flags = bytes[1];
    decoded.header.requestId = GetU32(&bytes[4]);
    decoded.header.length = GetU32(&bytes[8]);
    if (!IsKnownFrameType(bytes[0])) {
        decoded.problem = HeaderProblem::UnknownType;
    } else if ((bytes[1] & ~flags::kKnown) != 0) {
        decoded.problem = HeaderProblem::UnknownFlags;
    } else if (bytes[2] != 0 || bytes[3] != 0) {
        decoded.problem = HeaderProblem::ReservedNotZero;
    } else if (decoded.header.length > kMaxPayload) {
        decoded.problem = HeaderProblem::TooLong;
    }
    return decoded;
}

}  // namespace quillbox::protocol::own
