#include "common/text/NameFit.h"

#include <cstdint>

namespace quillbox {

std::string StemThatFits(std::string_view stem, std::size_t room) {
    if (stem.size() + room <= kMostNameBytes) {
        return std::string(stem);
    }
    constexpr std::size_t kMark = 9;  // "#" and eight hex digits
    std::size_t keep = room + kMark < kMostNameBytes ? kMostNameBytes - room - kMark : 0;
    // Not inside a UTF-8 sequence: continuation bytes are 10xxxxxx.
    while (keep > 0 && keep < stem.size() &&
           (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) {
        --keep;
    }
    std::uint32_t hash = 2166136261u;  // FNV-1a: the same on every build and machine
    for (const char c : stem) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(stem.substr(0, keep));
    out += '#';
    for (int shift = 28; shift >= 0; shift -= 4) {
        out += kHex[(hash >> shift) & 0xF];
    }
    return out;
}

}  // namespace quillbox
