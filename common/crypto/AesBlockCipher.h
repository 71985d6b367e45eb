// AES-128 (Rijndael, 16-byte key and block) used block by block, for packet payloads and the
// stored client password. One thread at a time per object; results go into the caller's buffers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

// OpenSSL's context type, kept out of the callers' includes.
struct evp_cipher_ctx_st;

namespace quillbox {

// Thrown only on programming errors: a null key ("Empty key") or a block operation before any
// key was set ("Object not Initialized"). No input can cause it.
class AesUsageError : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

class AesBlockCipher {
  public:
    static constexpr std::size_t kKeyLength = 16;
    static constexpr std::size_t kBlockSize = 16;

    AesBlockCipher();
    virtual ~AesBlockCipher();
    // A copy holds the same key with contexts of its own.
    AesBlockCipher(const AesBlockCipher& other);
    AesBlockCipher& operator=(const AesBlockCipher& other);
    AesBlockCipher(AesBlockCipher&& other) noexcept;
    AesBlockCipher& operator=(AesBlockCipher&& other) noexcept;

    // Expands the 16 key bytes once; replaces any earlier key. Null throws "Empty key".
    void SetKey(const std::uint8_t* key16);
    void SetKey(const std::array<std::uint8_t, kKeyLength>& key) { SetKey(key.data()); }
    bool IsInitialized() const { return initialized_; }

    // One block each; in and out may be the same buffer. Without a key: "Object not Initialized".
    void EncryptBlock(const std::uint8_t in[kBlockSize], std::uint8_t out[kBlockSize]);
    void DecryptBlock(const std::uint8_t in[kBlockSize], std::uint8_t out[kBlockSize]);

  private:
    struct CtxDeleter {
        void operator()(evp_cipher_ctx_st* ctx) const;
    };
    using CtxPtr = std::unique_ptr<evp_cipher_ctx_st, CtxDeleter>;

    void Run(evp_cipher_ctx_st* ctx, const std::uint8_t* in, std::uint8_t* out);
    void Wipe();

    CtxPtr encrypt_;
    CtxPtr decrypt_;
    std::array<std::uint8_t, kKeyLength> key_{};  // kept so that a copy can expand it again
    bool initialized_ = false;
};

}  // namespace quillbox
