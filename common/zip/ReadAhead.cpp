#include "common/zip/ReadAhead.h"

#include <algorithm>
#include <cstring>

namespace quillbox {

ReadAhead::ReadAhead(std::unique_ptr<ByteSource> source, std::size_t pieceSize, std::size_t pieces)
    : source_(std::move(source)),
      pieceSize_(std::max<std::size_t>(pieceSize, 1)),
      pieces_(std::max<std::size_t>(pieces, 1)) {
    thread_ = std::thread([this] { Run(); });
}

ReadAhead::~ReadAhead() {
    {
        platform::MutexLock lock(mutex_);
        stop_ = true;
    }
    taken_.Set();
    thread_.join();
}

void ReadAhead::Run() {
    for (;;) {
        bool full = false;
        {
            platform::MutexLock lock(mutex_);
            if (stop_) {
                return;
            }
            full = ready_.size() >= pieces_;
        }
        if (full) {
            taken_.Wait(-1);
            continue;
        }
        std::vector<std::uint8_t> piece(pieceSize_);
        std::size_t filled = 0;
        while (filled < piece.size()) {
            const std::size_t n = source_->Read(piece.data() + filled, piece.size() - filled);
            if (n == 0) {
                break;
            }
            filled += n;
        }
        piece.resize(filled);
        const bool ended = filled < pieceSize_;
        {
            platform::MutexLock lock(mutex_);
            if (filled > 0) {
                ready_.push_back(std::move(piece));
            }
            if (ended) {
                ended_ = true;
                failed_ = source_->Failed();
            }
        }
        filled_.Set();
        if (ended) {
            return;
        }
    }
}

std::size_t ReadAhead::Read(std::uint8_t* out, std::size_t count) {
    std::size_t total = 0;
    while (total < count) {
        if (currentPos_ == current_.size()) {
            bool ended = false;
            {
                platform::MutexLock lock(mutex_);
                if (!ready_.empty()) {
                    current_ = std::move(ready_.front());
                    ready_.pop_front();
                    currentPos_ = 0;
                } else {
                    ended = ended_;
                }
            }
            if (currentPos_ == current_.size()) {
                if (ended) {
                    break;
                }
                filled_.Wait(-1);
                continue;
            }
            taken_.Set();
        }
        const std::size_t n = std::min(count - total, current_.size() - currentPos_);
        std::memcpy(out + total, current_.data() + currentPos_, n);
        currentPos_ += n;
        total += n;
    }
    return total;
}

bool ReadAhead::Failed() const {
    platform::MutexLock lock(mutex_);
    return failed_;
}

}  // namespace quillbox
