#include "protocol/own/Sha256Beside.h"

namespace quillbox::protocol::own {

Sha256Beside::Sha256Beside() : worker_([this] { Work(); }) {}

Sha256Beside::~Sha256Beside() {
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return !pending_; });
        stop_ = true;
    }
    started_.notify_one();
    worker_.join();
}

void Sha256Beside::Start(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return;
    }
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return !pending_; });
        piece_ = bytes;
        pending_ = true;
    }
    started_.notify_one();
}

void Sha256Beside::Wait() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return !pending_; });
}

Sha256Digest Sha256Beside::Finish() {
    Wait();
    return hash_.Finish();
}

void Sha256Beside::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        started_.wait(lock, [&] { return pending_ || stop_; });
        if (stop_) {
            return;
        }
        const std::span<const std::uint8_t> piece = piece_;
        lock.unlock();
        hash_.Add(piece);
        lock.lock();
        pending_ = false;
        done_.notify_one();
    }
}

}  // namespace quillbox::protocol::own
