// MD5 of a text or of a text file's lines, as 32 lowercase hex characters (and the 16 raw bytes).
// One thread at a time per object; the state is reset for every digest, so an object is reusable.
// Throws (std::runtime_error) only when the crypto library cannot compute MD5 at all.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// OpenSSL's context type, kept out of the callers' includes.
struct evp_md_ctx_st;

namespace quillbox {

class Md5Digest {
  public:
    static constexpr std::size_t kDigestLength = 16;

    Md5Digest();
    ~Md5Digest();
    Md5Digest(const Md5Digest& other);
    Md5Digest& operator=(const Md5Digest& other);
    Md5Digest(Md5Digest&& other) noexcept;
    Md5Digest& operator=(Md5Digest&& other) noexcept;

    // The text becomes bytes (low byte of each UTF-16 code unit); the bytes before the first
    // zero byte are digested. Texts of any length are digested whole (there is no 255 limit).
    std::string DigestText(std::string_view text);

    // Every byte given, zero bytes included.
    std::string DigestBytes(std::string_view bytes);

    // The file's lines as TextFile::ReadLine returns them (line breaks left out, so CR LF and LF
    // files agree; a lone line feed ends the reading), each line's bytes in full, whatever
    // its length. A file that cannot be opened gives "" and shows no message.
    std::string DigestFile(const std::string& path);

    // The last digest; zero bytes and "" after a DigestFile that could not open its file.
    const std::array<std::uint8_t, kDigestLength>& LastDigest() const { return digest_; }
    const std::string& LastHex() const { return hex_; }

  private:
    struct CtxDeleter {
        void operator()(evp_md_ctx_st* ctx) const;
    };

    void Begin();
    void Update(const void* data, std::size_t length);
    std::string Finish();

    std::unique_ptr<evp_md_ctx_st, CtxDeleter> ctx_;
    std::array<std::uint8_t, kDigestLength> digest_{};
    std::string hex_;
};

}  // namespace quillbox
