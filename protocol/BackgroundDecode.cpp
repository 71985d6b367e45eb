#include "protocol/BackgroundDecode.h"

#include <algorithm>

namespace quillbox::protocol {
namespace {
constexpr std::size_t kMostHeld = 8u << 20;
}

BackgroundDecode::BackgroundDecode(std::function<bool(std::span<const std::uint8_t>)> add)
    : add_(std::move(add)), worker_([this] { Work(); }) {}

BackgroundDecode::~BackgroundDecode() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    ready_.notify_all();
    room_.notify_all();
    worker_.join();
}

void BackgroundDecode::Hand(std::span<const std::uint8_t> piece) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return held_ < kMostHeld || stop_; });
    held_ += piece.size();
    std::vector<std::uint8_t> buffer;
    if (!spare_.empty()) {
        buffer = std::move(spare_.back());
        spare_.pop_back();
    }
    buffer.assign(piece.begin(), piece.end());
    pieces_.push_back({std::move(buffer), piece.size()});
    ready_.notify_one();
}

void BackgroundDecode::Take(std::vector<std::uint8_t>& buffer, std::size_t used) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return held_ < kMostHeld || stop_; });
    used = std::min(used, buffer.size());
    held_ += used;
    pieces_.push_back({std::move(buffer), used});
    buffer.clear();
    if (!spare_.empty()) {
        buffer = std::move(spare_.back());
        spare_.pop_back();
    }
    ready_.notify_one();
}

bool BackgroundDecode::Finish() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return pieces_.empty() && !busy_; });
    return ok_;
}

void BackgroundDecode::Work() {
    for (;;) {
        Piece piece;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return !pieces_.empty() || stop_; });
            if (stop_) {
                return;
            }
            piece = std::move(pieces_.front());
            pieces_.pop_front();
            held_ -= piece.used;
            busy_ = true;
            room_.notify_one();
        }
        // ok_ is the worker's own until Finish.
        const bool added = !ok_ || add_({piece.buffer.data(), piece.used});
        {
            std::lock_guard lock(mutex_);
            ok_ = ok_ && added;
            busy_ = false;
            spare_.push_back(std::move(piece.buffer));
        }
        idle_.notify_all();
    }
}

}  // namespace quillbox::protocol
