#include "common/crypto/FingerprintText.h"

namespace quillbox {

std::optional<std::string> FingerprintDigits(std::string_view text) {
    std::string digits;
    digits.reserve(64);
    for (const char c : text) {
        if (c == ':' || c == ' ') {
            continue;
        }
        if (c >= '0' && c <= '9') {
            digits.push_back(c);
        } else if (c >= 'a' && c <= 'f') {
            digits.push_back(c);
        } else if (c >= 'A' && c <= 'F') {
            digits.push_back(static_cast<char>(c - 'A' + 'a'));
        } else {
            return std::nullopt;
        }
    }
    if (digits.size() != 64) {
        return std::nullopt;
    }
    return digits;
}

std::string FingerprintDisplay(std::string_view digits) {
    std::string out;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        if (i > 0) {
            out.push_back(':');
        }
        out.append(digits.substr(i, 2));
    }
    return out;
}

bool SameFingerprint(std::string_view a, std::string_view b) {
    const std::optional<std::string> x = FingerprintDigits(a);
    const std::optional<std::string> y = FingerprintDigits(b);
    return x && y && *x == *y;
}

}  // namespace quillbox
