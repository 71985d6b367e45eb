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
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ReadAhead::Run() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stop_ || ready_.size() < pieces_; });
            if (stop_) {
                return;
            }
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
        std::lock_guard lock(mutex_);
        if (filled > 0) {
            ready_.push_back(std::move(piece));
        }
        if (filled < pieceSize_) {
            ended_ = true;
            failed_ = source_->Failed();
            changed_.notify_all();
            return;
        }
        changed_.notify_all();
    }
}

std::size_t ReadAhead::Read(std::uint8_t* out, std::size_t count) {
    std::size_t total = 0;
    while (total < count) {
        if (currentPos_ == current_.size()) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !ready_.empty() || ended_; });
            if (ready_.empty()) {
                break;
            }
            current_ = std::move(ready_.front());
            ready_.pop_front();
            currentPos_ = 0;
            changed_.notify_all();
        }
        const std::size_t n = std::min(count - total, current_.size() - currentPos_);
        std::memcpy(out + total, current_.data() + currentPos_, n);
        currentPos_ += n;
        total += n;
    }
    return total;
}

bool ReadAhead::Failed() const {
    std::lock_guard lock(mutex_);
    return failed_;
}

}  // namespace quillbox
