#include "common/crypto/Md5Digest.h"

#include <openssl/evp.h>

#include <new>
#include <stdexcept>
#include <utility>

#include "common/text/Text.h"
#include "common/text/TextFile.h"

namespace quillbox {
namespace {

EVP_MD_CTX* NewContext() {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (ctx == nullptr) {
        throw std::bad_alloc();
    }
    return ctx;
}

}  // namespace

void Md5Digest::CtxDeleter::operator()(evp_md_ctx_st* ctx) const {
    EVP_MD_CTX_free(ctx);
}

Md5Digest::Md5Digest() : ctx_(NewContext()) {}

Md5Digest::~Md5Digest() = default;

Md5Digest::Md5Digest(const Md5Digest& other)
    : ctx_(NewContext()), digest_(other.digest_), hex_(other.hex_) {}

Md5Digest& Md5Digest::operator=(const Md5Digest& other) {
    digest_ = other.digest_;
    hex_ = other.hex_;
    return *this;
}

Md5Digest::Md5Digest(Md5Digest&& other) noexcept = default;
Md5Digest& Md5Digest::operator=(Md5Digest&& other) noexcept = default;

std::string Md5Digest::DigestText(std::string_view text) {
    std::string bytes = TextToBytes(text);
    std::size_t end = bytes.find('\0');
    return DigestBytes(std::string_view(bytes).substr(0, end));
}

std::string Md5Digest::DigestBytes(std::string_view bytes) {
    Begin();
    Update(bytes.data(), bytes.size());
    return Finish();
}

std::string Md5Digest::DigestFile(const std::string& path) {
    Begin();
    TextFile file;
    if (!file.Open(path, TextFile::modeRead | TextFile::shareDenyNone)) {
        digest_.fill(0);
        hex_.clear();
        return std::string();
    }
    std::string line;
    while (file.ReadLine(line)) {
        std::string bytes = TextToBytes(line);
        Update(bytes.data(), bytes.size());
    }
    file.Close();
    return Finish();
}

void Md5Digest::Begin() {
    if (!ctx_) {  // a moved-from object becomes usable again
        ctx_.reset(NewContext());
    }
    if (EVP_DigestInit_ex(ctx_.get(), EVP_md5(), nullptr) != 1) {
        throw std::runtime_error("MD5 unavailable");
    }
}

void Md5Digest::Update(const void* data, std::size_t length) {
    if (length != 0 && EVP_DigestUpdate(ctx_.get(), data, length) != 1) {
        throw std::runtime_error("MD5 unavailable");
    }
}

std::string Md5Digest::Finish() {
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx_.get(), digest_.data(), &length) != 1 || length != kDigestLength) {
        throw std::runtime_error("MD5 unavailable");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    hex_.assign(2 * kDigestLength, '0');
    for (std::size_t i = 0; i < kDigestLength; ++i) {
        hex_[2 * i] = kHex[digest_[i] >> 4];
        hex_[2 * i + 1] = kHex[digest_[i] & 0x0F];
    }
    return hex_;
}

}  // namespace quillbox
