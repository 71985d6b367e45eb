#include "common/crypto/Credentials.h"

#include <algorithm>
#include <vector>

#include "common/crypto/AesBlockCipher.h"
#include "common/crypto/CipherBuffer.h"
#include "common/crypto/Md5Digest.h"
#include "common/crypto/SecretWipe.h"
#include "common/text/Text.h"

namespace quillbox {
namespace {

constexpr std::string_view kSaltHead = "k2Wq7Mx";
constexpr std::string_view kSaltTail = "Lp5d8";
// Decryption reads the length byte's password from a buffer of at least this size, so a damaged
// text yields some password of up to 255 characters instead of reading past the data.
constexpr std::size_t kMinPlainBuffer = 256;

AesBlockCipher KeyedCipher(std::string_view keyText) {
    AesBlockCipher cipher;
    cipher.SetKey(KeyBytes(keyText));
    return cipher;
}

}  // namespace

std::array<std::uint8_t, 16> KeyBytes(std::string_view keyText) {
    std::string bytes = TextToBytes(keyText);
    const ScopedWipe wipe(bytes);
    std::array<std::uint8_t, 16> key{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), key.size()), key.begin());
    return key;
}

std::size_t PasswordLength(std::string_view password) {
    std::string bytes = TextToBytes(password);
    const ScopedWipe wipe(bytes);
    return bytes.size();
}

bool PasswordFitsHash(std::string_view password) {
    return PasswordLength(password) <= kMaxHashPasswordLength;
}

bool PasswordFitsEncryption(std::string_view password) {
    return PasswordLength(password) <= kMaxEncryptPasswordLength;
}

bool PasswordFitsLimits(std::string_view password) {
    return PasswordFitsHash(password) && PasswordFitsEncryption(password);
}

std::string HashPassword(std::string_view password) {
    std::string salted;
    const ScopedWipe wipe(salted);
    salted.reserve(kSaltHead.size() + password.size() + kSaltTail.size());
    salted.append(kSaltHead).append(password).append(kSaltTail);
    Md5Digest digest;
    return digest.DigestText(salted);
}

std::string EncryptClientPassword(std::string_view password, std::string_view keyText) {
    std::string bytes = TextToBytes(password);
    const ScopedWipe wipe(bytes);
    if (bytes.size() > kMaxEncryptPasswordLength) {
        return std::string();  // the length byte cannot hold it
    }
    std::vector<std::uint8_t> plain(bytes.size() + 1);
    const ScopedWipe wipePlain(plain);
    plain[0] = static_cast<std::uint8_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), plain.begin() + 1);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        plain[i] ^= static_cast<std::uint8_t>(i) ^ kClientPasswordMask;
    }
    AesBlockCipher cipher = KeyedCipher(keyText);
    return EncryptToHex(cipher, plain);
}

std::string DecryptClientPassword(std::string_view hex, std::string_view keyText) {
    AesBlockCipher cipher = KeyedCipher(keyText);
    std::vector<std::uint8_t> decrypted = DecryptFromHex(cipher, hex);
    std::vector<std::uint8_t> plain(std::max(decrypted.size(), kMinPlainBuffer), 0);
    const ScopedWipe wipe(decrypted, plain);
    std::copy(decrypted.begin(), decrypted.end(), plain.begin());
    std::size_t masked = hex.size() / 2;  // never more than DecryptFromHex returned
    for (std::size_t i = 0; i < masked; ++i) {
        plain[i] ^= static_cast<std::uint8_t>(i) ^ kClientPasswordMask;
    }
    std::size_t length = plain[0];
    return BytesToText(std::string_view(reinterpret_cast<const char*>(plain.data()) + 1, length));
}

}  // namespace quillbox
