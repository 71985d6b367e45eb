// The frames of Quillbox's own protocol (inside TLS): a 12-byte header and a payload of at most
// kMaxPayload bytes. Constants for the types, flags and result codes both peers use. Plain data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quillbox::protocol::own {

constexpr std::uint16_t kProtocolVersion = 1;
// Feature bits of HELLO (a peer uses one only when both named it).
constexpr std::uint32_t kFeatureUtf8Names = 1u << 0;           // names in UTF-8, any length
constexpr std::uint32_t kFeatureListingDifferences = 1u << 1;  // LISTING_SINCE
constexpr std::uint32_t kFeatureNotices = 1u << 2;             // SUBSCRIBE and NOTICE
constexpr std::uint32_t kKnownFeatures =
    kFeatureUtf8Names | kFeatureListingDifferences | kFeatureNotices;
constexpr const char* kAlpn = "quillbox/1";
constexpr std::size_t kHeaderSize = 12;
constexpr std::uint32_t kMaxPayload = 1024 * 1024;
constexpr std::size_t kSha256Size = 32;

enum class FrameType : std::uint8_t {
    // requests (client -> server)
    Hello = 0x01,
    Login = 0x02,
    LoginRemote = 0x03,
    Ping = 0x04,
    Logout = 0x05,
    Listing = 0x10,
    Download = 0x11,
    Upload = 0x12,
    Delete = 0x13,
    ChangePassword = 0x14,
    ScanResultChanged = 0x15,
    Subscribe = 0x16,
    ListingSince = 0x17,
    UploadConfig = 0x30,
    DownloadLogs = 0x31,
    ChangeRemotePassword = 0x32,
    // both directions
    Data = 0x20,
    // answers (server -> client)
    HelloOk = 0x81,
    Result = 0x7F,
    File = 0x90,
    Error = 0xEE,
    Notice = 0x91,  // a subscribed project's listing changed
};

// True for the type values this version knows.
bool IsKnownFrameType(std::uint8_t type);

namespace flags {
constexpr std::uint8_t kEnd = 0x01;    // last frame of a stream
constexpr std::uint8_t kAbort = 0x02;  // stream abandoned
constexpr std::uint8_t kKnown = kEnd | kAbort;
}  // namespace flags

enum class ResultCode : std::uint8_t {
    Ok = 0,
    LoginRefused = 1,
    NotAllowed = 2,
    NotFound = 3,
    NoSpace = 4,
    BadRequest = 5,
    Throttled = 6,
    ServerError = 7,
    Conflict = 8,
    Changed = 9,
    TooLarge = 10,
};

enum class Encoding : std::uint8_t { Raw = 0, Zstd = 1 };
bool IsKnownEncoding(std::uint8_t encoding);

// The one text of every refused log-in: it never says which part was wrong.
constexpr const char* kLoginRefusedText =
    "the server did not accept the log-in: user, password, project or global key wrong?";

struct FrameHeader {
    FrameType type = FrameType::Ping;
    std::uint8_t flags = 0;
    std::uint32_t requestId = 0;
    std::uint32_t length = 0;

    bool End() const { return (flags & flags::kEnd) != 0; }
    bool Abort() const { return (flags & flags::kAbort) != 0; }
};

enum class HeaderProblem { None, UnknownType, UnknownFlags, ReservedNotZero, TooLong };

struct DecodedHeader {
    FrameHeader header;
    HeaderProblem problem = HeaderProblem::None;
};

std::array<std::uint8_t, kHeaderSize> EncodeHeader(const FrameHeader& header);
// Any problem means a malformed frame: the receiver closes the connection.
DecodedHeader DecodeHeader(std::span<const std::uint8_t, kHeaderSize> bytes);

}  // namespace quillbox::protocol::own
