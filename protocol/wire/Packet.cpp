#include "protocol/wire/Packet.h"

#include <algorithm>
#include <string>

#include "common/crypto/AesBlockCipher.h"
#include "common/crypto/CipherBuffer.h"
#include "common/crypto/Md5Digest.h"
#include "platform/Random.h"

namespace quillbox::protocol {
namespace {

constexpr std::uint8_t kEchoBytes[] = {0xCC, 0x33};
constexpr std::uint8_t kDoneBytes[] = {0x55, 0x33};
constexpr std::uint8_t kRefusedBytes[] = {0xAA, 0xAA};
constexpr std::uint8_t kYesBytes[] = {0xAA};
constexpr std::uint8_t kNoBytes[] = {0xCC};

constexpr char kSessionKeyFormat[] = "Tz6mW1cY8nKp2vRa";

struct CommandInfo {
    Command id;
    std::string_view name;
};

constexpr CommandInfo kCommands[] = {
    {Command::Ping, "Ping"},
    {Command::GetSessionKey, "GetSessionKey"},
    {Command::Login, "Login"},
    {Command::Logout, "Logout"},
    {Command::LoginServerRemote, "LoginServerRemote"},
    {Command::PrepareXMLFile, "PrepareXMLFile"},
    {Command::ScanResultChanged, "ScanResultChanged"},
    {Command::PrepareReceiveFile, "PrepareReceiveFile"},
    {Command::PrepareXMLConfigFile, "PrepareXMLConfigFile"},
    {Command::PrepareServerLogs, "PrepareServerLogs"},
    {Command::FileReadyForTX, "FileReadyForTX"},
    {Command::FileTX, "FileTX"},
    {Command::PrepareTransmitFile, "PrepareTransmitFile"},
    {Command::TXFileClient2Server, "TXFileClient2Server"},
    {Command::DeleteServerFile, "DeleteServerFile"},
    {Command::ChangeServerRemotePassword, "ChangeServerRemotePassword"},
    {Command::ChangeUserPassword, "ChangeUserPassword"},
};

std::uint8_t Marker1(Kind k) {
    return k == Kind::Request ? kRequestMarker1 : kAnswerMarker1;
}
std::uint8_t Marker2(Kind k) {
    return k == Kind::Request ? kRequestMarker2 : kAnswerMarker2;
}

// Frame size of a packet whose header is present: 5 + length.
std::size_t FrameSize(ByteSpan packet) {
    return kFrameOverhead + packet[3];
}

AesBlockCipher KeyedCipher(const Key& key) {
    AesBlockCipher cipher;
    cipher.SetKey(key);
    return cipher;
}

}  // namespace

bool IsKnownCommand(std::uint8_t id) {
    return std::any_of(std::begin(kCommands), std::end(kCommands),
                       [id](const CommandInfo& c) { return Id(c.id) == id; });
}

std::string_view CommandName(std::uint8_t id) {
    for (const CommandInfo& c : kCommands) {
        if (Id(c.id) == id) {
            return c.name;
        }
    }
    return "unknown";
}

std::uint8_t CheckByte(ByteSpan bytes) {
    std::uint8_t x = 0;
    for (std::uint8_t b : bytes) {
        x ^= b;
    }
    return x;
}

Bytes Frame(Kind kind, std::uint8_t command, ByteSpan payload) {
    if (payload.size() > kMaxPayload) {
        return {};
    }
    Bytes out;
    out.reserve(kFrameOverhead + payload.size());
    out.push_back(Marker1(kind));
    out.push_back(Marker2(kind));
    out.push_back(command);
    out.push_back(static_cast<std::uint8_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    out.push_back(CheckByte(out));
    return out;
}

ByteSpan StatusPayload(Status s) {
    switch (s) {
        case Status::Echo:
            return kEchoBytes;
        case Status::Done:
            return kDoneBytes;
        case Status::Refused:
            return kRefusedBytes;
        case Status::Yes:
            return kYesBytes;
        case Status::No:
            return kNoBytes;
    }
    return {};
}

bool HasMarker(ByteSpan prefix, Kind kind) {
    if (!prefix.empty() && prefix[0] != Marker1(kind)) {
        return false;
    }
    return prefix.size() < 2 || prefix[1] == Marker2(kind);
}

bool IsIntact(ByteSpan packet, Kind kind) {
    if (packet.size() < kFrameOverhead || !HasMarker(packet, kind)) {
        return false;
    }
    std::size_t size = FrameSize(packet);
    if (packet.size() < size) {
        return false;
    }
    return packet[size - 1] == CheckByte(packet.first(size - 1));
}

AnswerCheck CheckAnswer(ByteSpan packet, std::uint8_t command) {
    if (!IsIntact(packet, Kind::Answer)) {
        return AnswerCheck::Corrupt;
    }
    return packet[2] == command ? AnswerCheck::Ok : AnswerCheck::WrongCommand;
}

ByteSpan PayloadOf(ByteSpan packet) {
    if (packet.size() < kFrameOverhead || packet.size() < FrameSize(packet)) {
        return {};
    }
    return packet.subspan(kHeaderSize, packet[3]);
}

bool HasStatus(ByteSpan packet, Status s) {
    if (packet.size() < kFrameOverhead || packet.size() < FrameSize(packet)) {
        return false;
    }
    ByteSpan want = StatusPayload(s);
    ByteSpan got = PayloadOf(packet);
    return std::equal(got.begin(), got.end(), want.begin(), want.end());
}

std::size_t RequestSizeNeeded(ByteSpan prefix) {
    if (prefix.size() < kHeaderSize) {
        return 0;
    }
    std::size_t size = FrameSize(prefix);
    if (prefix[2] == Id(Command::TXFileClient2Server) && prefix[3] == 5) {
        size += kDataBlockSize;
    }
    return size;
}

std::size_t AnswerSizeNeeded(ByteSpan prefix) {
    if (prefix.size() < kHeaderSize) {
        return 0;
    }
    std::size_t size = FrameSize(prefix);
    if (prefix[2] == Id(Command::FileTX) && prefix[3] == 2) {
        size += kDataBlockSize;
    }
    return size;
}

Bytes EncryptPayload(ByteSpan plaintext, const Key& key) {
    AesBlockCipher cipher = KeyedCipher(key);
    return EncryptBuffer(cipher, plaintext);
}

Bytes DecryptPayload(ByteSpan ciphertext, const Key& key) {
    AesBlockCipher cipher = KeyedCipher(key);
    return DecryptBuffer(cipher, ciphertext);
}

std::optional<Bytes> BuildEncryptedRequest(Command c, ByteSpan plaintext, const Key& key) {
    if (plaintext.size() > kMaxPlaintext) {
        return std::nullopt;
    }
    return BuildRequest(c, EncryptPayload(plaintext, key));
}

Key BootstrapKey(std::string_view globalKey) {
    Md5Digest digest;
    std::string text = kSessionKeyFormat;
    text += globalKey;
    std::string hex = digest.DigestText(text);
    Key key{};
    for (std::size_t i = 0; i < key.size() && i < hex.size(); ++i) {
        key[i] = static_cast<std::uint8_t>(hex[i]);
    }
    return key;
}

Key EncryptKey(const Key& block, const Key& key) {
    AesBlockCipher cipher = KeyedCipher(key);
    Key out{};
    cipher.EncryptBlock(block.data(), out.data());
    return out;
}

Key DecryptKey(const Key& block, const Key& key) {
    AesBlockCipher cipher = KeyedCipher(key);
    Key out{};
    cipher.DecryptBlock(block.data(), out.data());
    return out;
}

Bytes BuildGetSessionKeyRequest(const Key& peerRandom, const Key& bootstrapKey) {
    return BuildRequest(Command::GetSessionKey, EncryptKey(peerRandom, bootstrapKey));
}

Bytes BuildGetSessionKeyAnswer(const Key& sessionKey, const Key& peerRandom) {
    return BuildAnswer(Command::GetSessionKey, EncryptKey(sessionKey, peerRandom));
}

Key RandomKey() {
    Key key{};
    platform::RandomProtocolBytes(key);
    return key;
}

Bytes BuildBlockRequest(ByteSpan fileBytes, const Key& key) {
    if (fileBytes.empty()) {
        return BuildEndOfUploadRequest();
    }
    if (fileBytes.size() > kDataBlockSize) {
        return {};
    }
    Bytes cipher = EncryptPayload(fileBytes, key);
    const auto c = static_cast<std::uint16_t>(cipher.size());
    const auto b = static_cast<std::uint16_t>(fileBytes.size());
    Bytes out = {kRequestMarker1,
                 kRequestMarker2,
                 Id(Command::TXFileClient2Server),
                 5,
                 static_cast<std::uint8_t>(c >> 8),
                 static_cast<std::uint8_t>(c & 0xFF),
                 static_cast<std::uint8_t>(b >> 8),
                 static_cast<std::uint8_t>(b & 0xFF),
                 kBlockMarker};
    out.push_back(CheckByte(out));
    out.insert(out.end(), cipher.begin(), cipher.end());
    out.resize(kBlockRequestSize, 0);
    return out;
}

std::optional<BlockHeader> ParseBlockHeader(ByteSpan packet) {
    if (!IsIntact(packet, Kind::Request) || packet[3] != 5 || packet[8] != kBlockMarker) {
        return std::nullopt;
    }
    BlockHeader h;
    h.cipherLength = static_cast<std::uint16_t>(packet[4] << 8 | packet[5]);
    h.byteCount = static_cast<std::uint16_t>(packet[6] << 8 | packet[7]);
    return h;
}

std::optional<Bytes> ParseBlockRequest(ByteSpan packet, const Key& key) {
    std::optional<BlockHeader> h = ParseBlockHeader(packet);
    if (!h || packet.size() < kBlockRequestSize || h->cipherLength > kDataBlockSize ||
        h->byteCount > h->cipherLength) {
        return std::nullopt;
    }
    // A C that is not a multiple of 16 still covers its started block within the data block.
    std::size_t cipherBytes =
        (h->cipherLength + kCipherBlockSize - 1) / kCipherBlockSize * kCipherBlockSize;
    Bytes plain = DecryptPayload(packet.subspan(10, cipherBytes), key);
    plain.resize(h->byteCount);
    return plain;
}

Bytes BuildFileTxAnswer(ByteSpan fileBytes, const Key& key) {
    if (fileBytes.empty() || fileBytes.size() > kDataBlockSize) {
        return {};
    }
    const auto b = static_cast<std::uint16_t>(fileBytes.size());
    const std::uint8_t count[] = {static_cast<std::uint8_t>(b >> 8),
                                  static_cast<std::uint8_t>(b & 0xFF)};
    Bytes out = BuildAnswer(Command::FileTX, count);
    Bytes cipher = EncryptPayload(fileBytes, key);
    out.insert(out.end(), cipher.begin(), cipher.end());
    out.resize(kBlockAnswerSize, 0);
    return out;
}

std::optional<std::uint16_t> FileTxByteCount(ByteSpan answer) {
    if (answer.size() < 7 || answer[3] != 2) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(answer[4] << 8 | answer[5]);
}

std::optional<Bytes> DecryptDataBlock(ByteSpan block, std::uint16_t count, const Key& key) {
    if (block.size() != kDataBlockSize || count > kDataBlockSize) {
        return std::nullopt;
    }
    Bytes plain = DecryptPayload(block, key);
    plain.resize(count);
    return plain;
}

}  // namespace quillbox::protocol
