// SHA-256 of a large content on a thread of its own: each piece is hashed while the caller's
// thread does its other work with the same bytes (encrypting, writing), so a transfer's two
// heaviest steps run side by side. One owner thread calls Start, Wait and Finish.
#pragma once

#include <condition_variable>
#include <mutex>
#include <span>
#include <thread>

#include "protocol/own/Content.h"

namespace quillbox::protocol::own {

class Sha256Beside {
  public:
    Sha256Beside();
    ~Sha256Beside();  // waits for the piece under way
    Sha256Beside(const Sha256Beside&) = delete;
    Sha256Beside& operator=(const Sha256Beside&) = delete;

    // Begins hashing bytes, which must stay unchanged until Wait returns. Waits for the piece
    // before, if it is still under way.
    void Start(std::span<const std::uint8_t> bytes);
    // Until the piece started last has been hashed.
    void Wait();
    // The digest of every piece; the hash starts over afterwards.
    Sha256Digest Finish();

  private:
    void Work();

    Sha256 hash_;  // the worker's while a piece is under way, the owner's otherwise
    std::mutex mutex_;
    std::condition_variable started_, done_;
    std::span<const std::uint8_t> piece_;
    bool pending_ = false;
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace quillbox::protocol::own
