#include "common/crypto/CipherBuffer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace quillbox {
namespace {

constexpr std::size_t kBlock = AesBlockCipher::kBlockSize;

std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Only lowercase: values produced by EncryptToHex never hold upper-case digits.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

std::uint8_t DecodePair(char high, char low) {
    int h = HexValue(high);
    if (h < 0) {
        return 0;
    }
    int l = HexValue(low);
    return static_cast<std::uint8_t>(l < 0 ? h : (h << 4) | l);
}

}  // namespace

std::size_t EncryptBuffer(AesBlockCipher& cipher, std::span<const std::uint8_t> in,
                          std::span<std::uint8_t> out) {
    std::size_t total = (in.size() + kBlock - 1) / kBlock * kBlock;
    if (out.size() < total) {
        return 0;
    }
    std::size_t whole = in.size() / kBlock * kBlock;
    for (std::size_t pos = 0; pos < whole; pos += kBlock) {
        cipher.EncryptBlock(in.data() + pos, out.data() + pos);
    }
    if (whole < in.size()) {
        std::array<std::uint8_t, kBlock> last{};
        std::memcpy(last.data(), in.data() + whole, in.size() - whole);
        cipher.EncryptBlock(last.data(), out.data() + whole);
    }
    return total;
}

std::vector<std::uint8_t> EncryptBuffer(AesBlockCipher& cipher, std::span<const std::uint8_t> in) {
    std::vector<std::uint8_t> out((in.size() + kBlock - 1) / kBlock * kBlock);
    EncryptBuffer(cipher, in, std::span<std::uint8_t>(out));
    return out;
}

std::vector<std::uint8_t> EncryptBuffer(AesBlockCipher& cipher, std::string_view in) {
    return EncryptBuffer(cipher, AsBytes(in));
}

std::size_t DecryptBuffer(AesBlockCipher& cipher, std::span<const std::uint8_t> in,
                          std::span<std::uint8_t> out) {
    std::size_t whole = in.size() / kBlock * kBlock;
    if (out.size() < whole) {
        return 0;
    }
    for (std::size_t pos = 0; pos < whole; pos += kBlock) {
        cipher.DecryptBlock(in.data() + pos, out.data() + pos);
    }
    return whole;
}

std::vector<std::uint8_t> DecryptBuffer(AesBlockCipher& cipher, std::span<const std::uint8_t> in) {
    std::vector<std::uint8_t> out(in.size() / kBlock * kBlock);
    DecryptBuffer(cipher, in, std::span<std::uint8_t>(out));
    return out;
}

std::string EncryptToHex(AesBlockCipher& cipher, std::span<const std::uint8_t> in) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::vector<std::uint8_t> encrypted = EncryptBuffer(cipher, in);
    std::string hex(2 * encrypted.size(), '0');
    for (std::size_t i = 0; i < encrypted.size(); ++i) {
        hex[2 * i] = kHex[encrypted[i] >> 4];
        hex[2 * i + 1] = kHex[encrypted[i] & 0x0F];
    }
    return hex;
}

std::string EncryptToHex(AesBlockCipher& cipher, std::string_view in) {
    return EncryptToHex(cipher, AsBytes(in));
}

std::vector<std::uint8_t> DecryptFromHex(AesBlockCipher& cipher, std::string_view hex) {
    constexpr std::size_t kChunk = 2 * kBlock;
    std::vector<std::uint8_t> out;
    out.reserve((hex.size() + kChunk - 1) / kChunk * kBlock);
    for (std::size_t pos = 0; pos < hex.size(); pos += kChunk) {
        std::string_view chunk = hex.substr(pos, kChunk);
        std::array<std::uint8_t, kBlock> block{};
        for (std::size_t i = 0; i + 1 < chunk.size(); i += 2) {
            block[i / 2] = DecodePair(chunk[i], chunk[i + 1]);
        }
        std::array<std::uint8_t, kBlock> plain{};
        cipher.DecryptBlock(block.data(), plain.data());
        out.insert(out.end(), plain.begin(), plain.end());
    }
    return out;
}

}  // namespace quillbox
