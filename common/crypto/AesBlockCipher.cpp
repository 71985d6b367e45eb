#include "common/crypto/AesBlockCipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <new>
#include <utility>

namespace quillbox {
namespace {

// Either context direction, with the key expanded once; padding off because callers complete
// the last block with zero bytes themselves.
void InitContext(EVP_CIPHER_CTX* ctx, const std::uint8_t* key, bool encrypt) {
    if (EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx, 0) != 1) {
        throw AesUsageError("AES-128 unavailable");
    }
}

EVP_CIPHER_CTX* NewContext() {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (ctx == nullptr) {
        throw std::bad_alloc();
    }
    return ctx;
}

}  // namespace

void AesBlockCipher::CtxDeleter::operator()(evp_cipher_ctx_st* ctx) const {
    EVP_CIPHER_CTX_free(ctx);
}

AesBlockCipher::AesBlockCipher() = default;

AesBlockCipher::~AesBlockCipher() {
    Wipe();
}

AesBlockCipher::AesBlockCipher(const AesBlockCipher& other) {
    if (other.initialized_) {
        SetKey(other.key_.data());
    }
}

AesBlockCipher& AesBlockCipher::operator=(const AesBlockCipher& other) {
    if (this != &other) {
        if (other.initialized_) {
            SetKey(other.key_.data());
        } else {
            Wipe();
        }
    }
    return *this;
}

AesBlockCipher::AesBlockCipher(AesBlockCipher&& other) noexcept
    : encrypt_(std::move(other.encrypt_)),
      decrypt_(std::move(other.decrypt_)),
      key_(other.key_),
      initialized_(other.initialized_) {
    other.Wipe();
}

AesBlockCipher& AesBlockCipher::operator=(AesBlockCipher&& other) noexcept {
    if (this != &other) {
        Wipe();
        encrypt_ = std::move(other.encrypt_);
        decrypt_ = std::move(other.decrypt_);
        key_ = other.key_;
        initialized_ = other.initialized_;
        other.Wipe();
    }
    return *this;
}

void AesBlockCipher::SetKey(const std::uint8_t* key16) {
    if (key16 == nullptr) {
        throw AesUsageError("Empty key");
    }
    initialized_ = false;
    if (!encrypt_) {
        encrypt_.reset(NewContext());
    }
    if (!decrypt_) {
        decrypt_.reset(NewContext());
    }
    InitContext(encrypt_.get(), key16, true);
    InitContext(decrypt_.get(), key16, false);
    if (key16 != key_.data()) {
        std::copy(key16, key16 + kKeyLength, key_.begin());
    }
    initialized_ = true;
}

void AesBlockCipher::EncryptBlock(const std::uint8_t in[kBlockSize], std::uint8_t out[kBlockSize]) {
    Run(encrypt_.get(), in, out);
}

void AesBlockCipher::DecryptBlock(const std::uint8_t in[kBlockSize], std::uint8_t out[kBlockSize]) {
    Run(decrypt_.get(), in, out);
}

void AesBlockCipher::Run(evp_cipher_ctx_st* ctx, const std::uint8_t* in, std::uint8_t* out) {
    if (!initialized_ || ctx == nullptr) {
        throw AesUsageError("Object not Initialized");
    }
    // ECB without padding keeps nothing between calls, so one context serves every block.
    int written = 0;
    if (EVP_CipherUpdate(ctx, out, &written, in, static_cast<int>(kBlockSize)) != 1 ||
        written != static_cast<int>(kBlockSize)) {
        throw AesUsageError("AES-128 unavailable");
    }
}

void AesBlockCipher::Wipe() {
    OPENSSL_cleanse(key_.data(), key_.size());
    initialized_ = false;
    // Freeing the contexts also clears their round keys.
    encrypt_.reset();
    decrypt_.reset();
}

}  // namespace quillbox
