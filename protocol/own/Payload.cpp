#include "protocol/own/Payload.h"

#include <algorithm>

namespace quillbox::protocol::own {

namespace {

void Append(std::vector<std::uint8_t>& out, std::uint64_t v, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

}  // namespace

PayloadWriter& PayloadWriter::U8(std::uint8_t v) {
    bytes_.push_back(v);
    return *this;
}

PayloadWriter& PayloadWriter::U16(std::uint16_t v) {
    Append(bytes_, v, 2);
    return *this;
}

PayloadWriter& PayloadWriter::U32(std::uint32_t v) {
    Append(bytes_, v, 4);
    return *this;
}

PayloadWriter& PayloadWriter::U64(std::uint64_t v) {
    Append(bytes_, v, 8);
    return *this;
}

PayloadWriter& PayloadWriter::Str(std::string_view text) {
    const std::size_t length = std::min<std::size_t>(text.size(), 0xFFFF);
    U16(static_cast<std::uint16_t>(length));
    bytes_.insert(bytes_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
    return *this;
}

PayloadWriter& PayloadWriter::Bytes(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

std::uint64_t PayloadReader::Number(std::size_t width) {
    const auto bytes = Bytes(width);
    std::uint64_t v = 0;
    for (const std::uint8_t b : bytes) {
        v = (v << 8) | b;
    }
    return v;
}

std::uint8_t PayloadReader::U8() {
    return static_cast<std::uint8_t>(Number(1));
}
std::uint16_t PayloadReader::U16() {
    return static_cast<std::uint16_t>(Number(2));
}
std::uint32_t PayloadReader::U32() {
    return static_cast<std::uint32_t>(Number(4));
}
std::uint64_t PayloadReader::U64() {
    return Number(8);
}

std::string PayloadReader::Str() {
    const std::size_t length = U16();
    const auto bytes = Bytes(length);
    return std::string(bytes.begin(), bytes.end());
}

std::span<const std::uint8_t> PayloadReader::Bytes(std::size_t count) {
    if (!ok_ || count > rest_.size()) {
        ok_ = false;
        rest_ = {};
        return {};
    }
    const auto taken = rest_.first(count);
    rest_ = rest_.subspan(count);
    return taken;
}

}  // namespace quillbox::protocol::own
