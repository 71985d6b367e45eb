#include "common/crypto/StoredPassword.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "common/crypto/Credentials.h"
#include "common/crypto/SecretWipe.h"
#include "common/text/Text.h"
#include "platform/Random.h"

namespace quillbox {
namespace {

constexpr std::string_view kPrefix = "$scrypt$";
constexpr std::size_t kSaltLength = 16;
constexpr std::size_t kKeyLength = 32;
constexpr std::size_t kOldDigestLength = 32;
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

using Salt = std::array<std::uint8_t, kSaltLength>;
using Key = std::array<std::uint8_t, kKeyLength>;

// Base64 without padding: the text stays free of '=' and is as short as it can be.
std::string Base64(std::span<const std::uint8_t> bytes) {
    std::string out;
    std::uint32_t bits = 0;
    int held = 0;
    for (std::uint8_t b : bytes) {
        bits = (bits << 8) | b;
        held += 8;
        while (held >= 6) {
            held -= 6;
            out += kAlphabet[(bits >> held) & 63];
        }
    }
    if (held > 0) {
        out += kAlphabet[(bits << (6 - held)) & 63];
    }
    return out;
}

// Only the one text Base64 gives for these bytes: its exact length, and zero unused bits.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> FromBase64(std::string_view text) {
    if (text.size() != (N * 8 + 5) / 6) {
        return std::nullopt;
    }
    std::array<std::uint8_t, N> out{};
    std::uint32_t bits = 0;
    int held = 0;
    std::size_t n = 0;
    for (char c : text) {
        const std::size_t value = kAlphabet.find(c);
        if (value == std::string_view::npos) {
            return std::nullopt;
        }
        bits = ((bits << 6) | static_cast<std::uint32_t>(value)) & 0xFFFF;
        held += 6;
        if (held >= 8) {
            held -= 8;
            out[n++] = static_cast<std::uint8_t>(bits >> held);
        }
    }
    if ((bits & ((1u << held) - 1)) != 0) {
        return std::nullopt;
    }
    return out;
}

// "name=<decimal>" at the start of text, the number from 1 to max, no leading zero.
std::optional<int> TakeNumber(std::string_view& text, std::string_view name, int max) {
    if (text.substr(0, name.size()) != name) {
        return std::nullopt;
    }
    text.remove_prefix(name.size());
    std::size_t digits = 0;
    while (digits < text.size() && digits < 3 && text[digits] >= '0' && text[digits] <= '9') {
        ++digits;
    }
    if (digits == 0 || text[0] == '0' ||
        (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')) {
        return std::nullopt;
    }
    const int value = std::stoi(std::string(text.substr(0, digits)));
    text.remove_prefix(digits);
    return value <= max ? std::optional<int>(value) : std::nullopt;
}

bool WithinBounds(const ScryptCost& cost) {
    if (cost.log2N < 1 || cost.log2N > 24 || cost.r < 1 || cost.r > 64 || cost.p < 1 ||
        cost.p > 16) {
        return false;
    }
    return 128ull * static_cast<std::uint64_t>(cost.r) * (1ull << cost.log2N) <= kMaxScryptMemory;
}

struct ScryptForm {
    ScryptCost cost;
    Salt salt;
    Key key;
};

std::optional<ScryptForm> ParseScrypt(std::string_view text) {
    if (text.substr(0, kPrefix.size()) != kPrefix) {
        return std::nullopt;
    }
    text.remove_prefix(kPrefix.size());
    const auto log2N = TakeNumber(text, "ln=", 99);
    const auto r = log2N ? TakeNumber(text, ",r=", 999) : std::nullopt;
    const auto p = r ? TakeNumber(text, ",p=", 999) : std::nullopt;
    if (!p || text.empty() || text[0] != '$') {
        return std::nullopt;
    }
    text.remove_prefix(1);
    const std::size_t split = text.find('$');
    if (split == std::string_view::npos) {
        return std::nullopt;
    }
    const auto salt = FromBase64<kSaltLength>(text.substr(0, split));
    const auto key = FromBase64<kKeyLength>(text.substr(split + 1));
    const ScryptCost cost{*log2N, *r, *p};
    if (!salt || !key || !WithinBounds(cost)) {
        return std::nullopt;
    }
    return ScryptForm{cost, *salt, *key};
}

bool IsOldDigest(std::string_view text) {
    return text.size() == kOldDigestLength &&
           text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The key scrypt derives; false when the library cannot (it has no scrypt, or no memory).
bool Derive(std::string_view password, const Salt& salt, const ScryptCost& cost, Key& key) {
    std::string bytes = TextToBytes(password);
    const ScopedWipe wipe(bytes);
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "SCRYPT", nullptr);
    if (kdf == nullptr) {
        return false;
    }
    EVP_KDF_CTX* context = EVP_KDF_CTX_new(kdf);
    EVP_KDF_free(kdf);
    if (context == nullptr) {
        return false;
    }
    std::uint64_t n = 1ull << cost.log2N;
    auto r = static_cast<std::uint32_t>(cost.r);
    auto p = static_cast<std::uint32_t>(cost.p);
    // Room for the big table and the p blocks beside it; WithinBounds keeps the table small.
    std::uint64_t maxMemory = 2 * kMaxScryptMemory;
    char empty = 0;  // the library wants a buffer even for no bytes
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD,
                                          bytes.empty() ? &empty : bytes.data(), bytes.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT,
                                          const_cast<std::uint8_t*>(salt.data()), salt.size()),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_N, &n),
        OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_R, &r),
        OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_P, &p),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_MAXMEM, &maxMemory),
        OSSL_PARAM_construct_end(),
    };
    const bool done = EVP_KDF_derive(context, key.data(), key.size(), params) > 0;
    EVP_KDF_CTX_free(context);
    return done;
}

}  // namespace

StoredPasswordForm FormOfStoredPassword(std::string_view stored) {
    if (ParseScrypt(stored)) {
        return StoredPasswordForm::Scrypt;
    }
    return IsOldDigest(stored) ? StoredPasswordForm::OldDigest : StoredPasswordForm::Unknown;
}

std::string HashPasswordForStorage(std::string_view password, ScryptCost cost) {
    if (!WithinBounds(cost)) {
        return {};
    }
    Salt salt{};
    platform::RandomBytes(salt);
    Key key{};
    if (!Derive(password, salt, cost, key)) {
        return {};
    }
    std::string text = std::string(kPrefix) + "ln=" + std::to_string(cost.log2N) +
                       ",r=" + std::to_string(cost.r) + ",p=" + std::to_string(cost.p) + "$" +
                       Base64(salt) + "$" + Base64(key);
    WipeSecret(key);
    return text;
}

PasswordVerdict VerifyPassword(std::string_view stored, std::string_view password) {
    PasswordVerdict verdict;
    if (const auto form = ParseScrypt(stored)) {
        Key key{};
        verdict.matches = Derive(password, form->salt, form->cost, key) &&
                          CRYPTO_memcmp(key.data(), form->key.data(), key.size()) == 0;
        WipeSecret(key);
        return verdict;
    }
    if (IsOldDigest(stored)) {
        verdict.oldForm = true;
        std::string digest = HashPassword(password);
        verdict.matches = digest.size() == stored.size() &&
                          CRYPTO_memcmp(digest.data(), stored.data(), digest.size()) == 0;
        WipeSecret(digest);
    }
    return verdict;
}

void SpendPasswordCheck() {
    Key key{};
    Derive("", Salt{}, kStoredPasswordCost, key);
}

}  // namespace quillbox
