#include "common/crypto/SecretWipe.h"

#include <openssl/crypto.h>

namespace quillbox {

void WipeBytes(void* data, std::size_t size) {
    if (data != nullptr && size != 0) {
        OPENSSL_cleanse(data, size);
    }
}

void WipeSecret(std::string& text) {
    // Earlier content may sit beyond the size, up to the capacity.
    text.resize(text.capacity());
    WipeBytes(text.data(), text.size());
    text.clear();
}

void WipeSecret(std::vector<std::uint8_t>& bytes) {
    bytes.resize(bytes.capacity());
    WipeBytes(bytes.data(), bytes.size());
    bytes.clear();
}

ScopedWipe::~ScopedWipe() {
    for (std::string* text : texts_) {
        WipeSecret(*text);
    }
    for (std::vector<std::uint8_t>* bytes : bytes_) {
        WipeSecret(*bytes);
    }
}

}  // namespace quillbox
