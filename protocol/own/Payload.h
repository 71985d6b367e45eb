// Fields of a frame's payload, big-endian: PayloadWriter appends them to a byte vector,
// PayloadReader takes them from a received payload with every length checked. A reader that ran
// past the end stays failed (every later field reads as empty); Ok() tells at the end.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox::protocol::own {

class PayloadWriter {
  public:
    PayloadWriter& U8(std::uint8_t v);
    PayloadWriter& U16(std::uint16_t v);
    PayloadWriter& U32(std::uint32_t v);
    PayloadWriter& U64(std::uint64_t v);
    // u16 length + bytes; a longer text is a caller's fault and is cut at 65,535 bytes.
    PayloadWriter& Str(std::string_view text);
    PayloadWriter& Bytes(std::span<const std::uint8_t> bytes);

    const std::vector<std::uint8_t>& Data() const { return bytes_; }
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

  private:
    std::vector<std::uint8_t> bytes_;
};

class PayloadReader {
  public:
    explicit PayloadReader(std::span<const std::uint8_t> payload) : rest_(payload) {}

    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    std::uint64_t U64();
    std::string Str();
    // The next count bytes (empty and failed when fewer remain).
    std::span<const std::uint8_t> Bytes(std::size_t count);

    bool Ok() const { return ok_; }
    // Every field read and nothing left over: what a well-formed request must give.
    bool Complete() const { return ok_ && rest_.empty(); }
    std::size_t Remaining() const { return rest_.size(); }

  private:
    std::uint64_t Number(std::size_t width);

    std::span<const std::uint8_t> rest_;
    bool ok_ = true;
};

}  // namespace quillbox::protocol::own
