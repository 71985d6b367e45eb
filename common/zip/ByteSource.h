// A stream of bytes read in order, such as an archive being produced: the piece every sender
// of archive blocks reads from. One thread at a time per object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillbox {

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Up to count next bytes into out; 0 at the end of the stream or after a failure.
    virtual std::size_t Read(std::uint8_t* out, std::size_t count) = 0;
    // The stream broke off: what was read so far is not the whole of it.
    virtual bool Failed() const = 0;
};

// Bytes held in memory.
class MemorySource : public ByteSource {
  public:
    explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::size_t Read(std::uint8_t* out, std::size_t count) override;
    bool Failed() const override { return false; }

  private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

}  // namespace quillbox
