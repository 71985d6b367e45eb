// Buffers through a keyed AesBlockCipher, block by block (ECB), the last block completed with zero
// bytes; and the lowercase hex form of the result. Same thread rules as the AesBlockCipher passed
// in. Results are returned by value and belong to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/crypto/AesBlockCipher.h"

namespace quillbox {

// n bytes -> 16 * ceil(n / 16) bytes; n = 0 gives nothing.
std::vector<std::uint8_t> EncryptBuffer(AesBlockCipher& cipher, std::span<const std::uint8_t> in);
std::vector<std::uint8_t> EncryptBuffer(AesBlockCipher& cipher, std::string_view in);
// Into out, which must hold 16 * ceil(in.size() / 16) bytes; returns that count, or 0 when out
// is too small (nothing written).
std::size_t EncryptBuffer(AesBlockCipher& cipher, std::span<const std::uint8_t> in,
                          std::span<std::uint8_t> out);

// Whole blocks -> the same number of bytes, padding included (the caller knows the real length).
// A trailing partial block is not decrypted and not returned.
std::vector<std::uint8_t> DecryptBuffer(AesBlockCipher& cipher, std::span<const std::uint8_t> in);
// Into out (at least the whole-block part of in); returns the count written, 0 when out is too
// small.
std::size_t DecryptBuffer(AesBlockCipher& cipher, std::span<const std::uint8_t> in,
                          std::span<std::uint8_t> out);

// EncryptBuffer, each byte as two lowercase hex characters: 32 * ceil(n / 16) characters.
std::string EncryptToHex(AesBlockCipher& cipher, std::span<const std::uint8_t> in);
std::string EncryptToHex(AesBlockCipher& cipher, std::string_view in);

// Chunks of 32 characters, each decoded into a zeroed 16-byte block and decrypted:
// 16 * ceil(length / 32) bytes. Only 0-9 and a-f are digits: a pair whose first character is
// not a digit gives 0, one whose second is not gives the first digit's value; an odd last
// character is ignored.
std::vector<std::uint8_t> DecryptFromHex(AesBlockCipher& cipher, std::string_view hex);

}  // namespace quillbox
