#include "common/zip/ByteSource.h"

#include <algorithm>
#include <cstring>

namespace quillbox {

std::size_t MemorySource::Read(std::uint8_t* out, std::size_t count) {
    const std::size_t n = std::min(count, bytes_.size() - position_);
    if (n > 0) {
        std::memcpy(out, bytes_.data() + position_, n);
        position_ += n;
    }
    return n;
}

}  // namespace quillbox
