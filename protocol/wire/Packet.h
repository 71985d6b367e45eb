// Packet layer of the wire protocol: markers, check byte, command ids, status answers, payload
// encryption and the two data-block layouts. Pure functions on byte buffers; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quillbox::protocol {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;
using Key = std::array<std::uint8_t, 16>;

constexpr std::uint8_t kRequestMarker1 = 0xAA;
constexpr std::uint8_t kRequestMarker2 = 0x55;
constexpr std::uint8_t kAnswerMarker1 = 0xCC;
constexpr std::uint8_t kAnswerMarker2 = 0x33;
constexpr std::uint8_t kBlockMarker = 0xCC;  // byte 8 of a TXFileClient2Server block request

constexpr std::size_t kHeaderSize = 4;     // markers, command, length
constexpr std::size_t kFrameOverhead = 5;  // header and check byte
constexpr std::size_t kMaxPayload = 255;
constexpr std::size_t kMaxPlaintext = 240;  // 15 cipher blocks still fit the length byte
constexpr std::size_t kMaxStringLength = 255;
constexpr std::size_t kCipherBlockSize = 16;
constexpr std::size_t kDataBlockSize = 1280;
constexpr std::size_t kBlockRequestSize = 10 + kDataBlockSize;  // 1290
constexpr std::size_t kBlockAnswerSize = 7 + kDataBlockSize;    // 1287
constexpr std::size_t kReadUnit = 1500;                         // what one server read takes

enum class Command : std::uint8_t {
    Ping = 0x01,
    GetSessionKey = 0x10,
    Login = 0x11,
    Logout = 0x12,
    LoginServerRemote = 0x13,
    PrepareXMLFile = 0x20,
    ScanResultChanged = 0x21,
    PrepareReceiveFile = 0x22,
    PrepareXMLConfigFile = 0x23,
    PrepareServerLogs = 0x24,
    FileReadyForTX = 0x30,
    FileTX = 0x31,
    PrepareTransmitFile = 0x32,
    TXFileClient2Server = 0x33,
    DeleteServerFile = 0x34,
    ChangeServerRemotePassword = 0x40,
    ChangeUserPassword = 0x41,
};

constexpr std::uint8_t Id(Command c) {
    return static_cast<std::uint8_t>(c);
}
bool IsKnownCommand(std::uint8_t id);
// The name the log texts use ("PrepareXMLFile"); "unknown" for an id outside the table.
std::string_view CommandName(std::uint8_t id);

enum class Kind { Request, Answer };

// XOR of every byte given (offsets 0 .. 3 + length of a packet).
std::uint8_t CheckByte(ByteSpan bytes);

// Markers, command, length, payload and check byte. A payload above 255 bytes cannot be framed
// and gives an empty result.
Bytes Frame(Kind kind, std::uint8_t command, ByteSpan payload = {});
inline Bytes BuildRequest(Command c, ByteSpan payload = {}) {
    return Frame(Kind::Request, Id(c), payload);
}
inline Bytes BuildAnswer(Command c, ByteSpan payload = {}) {
    return Frame(Kind::Answer, Id(c), payload);
}

// Status payloads of answers.
enum class Status { Echo, Done, Refused, Yes, No };
ByteSpan StatusPayload(Status s);  // CC 33 / 55 33 / AA AA / AA / CC
inline Bytes BuildStatusAnswer(Command c, Status s) {
    return BuildAnswer(c, StatusPayload(s));
}
// Ping and Logout requests carry the echo bytes as payload.
inline Bytes BuildEchoRequest(Command c) {
    return BuildRequest(c, StatusPayload(Status::Echo));
}

// The first bytes present (up to two) are the markers of the given kind.
bool HasMarker(ByteSpan prefix, Kind kind);
// Markers of the kind, the length byte's payload and check byte lie within the bytes, and the
// check byte matches. Bytes after the check byte (a data block, a further packet) are ignored.
bool IsIntact(ByteSpan packet, Kind kind);

enum class AnswerCheck { Ok, Corrupt, WrongCommand };
// The peer's checks in their order: marker and check byte, then the command byte.
AnswerCheck CheckAnswer(ByteSpan packet, std::uint8_t command);

// Payload of a packet whose frame lies within the bytes (IsIntact); empty otherwise.
ByteSpan PayloadOf(ByteSpan packet);
// The packet's length byte and payload equal the status (packet assumed intact).
bool HasStatus(ByteSpan packet, Status s);

// Bytes a complete packet needs, judged from the first bytes of the stream: 0 while fewer than
// 4 bytes are there (the length is not known yet); otherwise 5 + length, plus 1280 for the data
// block of a TXFileClient2Server request of length 5 (request) or a FileTX answer of length 2
// (answer). Markers are not judged here (HasMarker).
std::size_t RequestSizeNeeded(ByteSpan prefix);
std::size_t AnswerSizeNeeded(ByteSpan prefix);

// AES-128 in 16-byte blocks, zero padding: ciphertext length is the plaintext length rounded up
// to a multiple of 16 (0 gives nothing).
Bytes EncryptPayload(ByteSpan plaintext, const Key& key);
// Decrypts the whole 16-byte blocks of the input; a trailing partial block is left out, so the
// result never holds bytes that did not arrive.
Bytes DecryptPayload(ByteSpan ciphertext, const Key& key);
// Frame of an encrypted payload; nullopt when the plaintext exceeds 240 bytes.
std::optional<Bytes> BuildEncryptedRequest(Command c, ByteSpan plaintext, const Key& key);

// Key of GetSessionKey's request: first 16 characters of the MD5 hex digest of
// "Tz6mW1cY8nKp2vRa" + global key, as ASCII bytes.
Key BootstrapKey(std::string_view globalKey);
Key EncryptKey(const Key& block, const Key& key);  // one AES block
Key DecryptKey(const Key& block, const Key& key);
// GetSessionKey request (21 bytes): the peer random encrypted with the bootstrap key.
Bytes BuildGetSessionKeyRequest(const Key& peerRandom, const Key& bootstrapKey);
// GetSessionKey answer (21 bytes): the session key encrypted with the peer random.
Bytes BuildGetSessionKeyAnswer(const Key& sessionKey, const Key& peerRandom);
// 16 protocol random bytes, each in 0..254, from the CSPRNG.
Key RandomKey();

// TXFileClient2Server block request: AA 55 33 05, C (hi, lo), B (hi, lo), CC, check, then the
// 1280-byte block whose first C bytes are the B file bytes encrypted. 1290 bytes; empty when
// more than 1280 file bytes are given. Zero file bytes give the end-of-upload request instead.
Bytes BuildBlockRequest(ByteSpan fileBytes, const Key& key);
inline Bytes BuildEndOfUploadRequest() {
    return BuildRequest(Command::TXFileClient2Server);
}

struct BlockHeader {
    std::uint16_t cipherLength = 0;  // C
    std::uint16_t byteCount = 0;     // B
};
// Header of an intact block request (length 5, byte 8 the block marker); nullopt otherwise.
std::optional<BlockHeader> ParseBlockHeader(ByteSpan packet);
// File bytes of a complete block request (1290 bytes): the first C bytes of the block decrypted,
// the first B kept. nullopt (malformed) when the header is not a block header, C exceeds 1280,
// B exceeds C, or fewer than 1290 bytes are there.
std::optional<Bytes> ParseBlockRequest(ByteSpan packet, const Key& key);

// FileTX answer with data: CC 33 31 02, B (hi, lo), check, then the 1280-byte block (1287
// bytes); empty for zero or more than 1280 file bytes.
Bytes BuildFileTxAnswer(ByteSpan fileBytes, const Key& key);
inline Bytes BuildFileTxEndAnswer() {
    return BuildAnswer(Command::FileTX);
}
// B of a FileTX answer of length 2 (bytes 4 and 5, high byte first).
std::optional<std::uint16_t> FileTxByteCount(ByteSpan answer);
// Decrypts a whole 1280-byte block and keeps the first count bytes; nullopt when the block is
// not 1280 bytes or count exceeds 1280.
std::optional<Bytes> DecryptDataBlock(ByteSpan block, std::uint16_t count, const Key& key);

}  // namespace quillbox::protocol
