// Decodes, hashes and writes a large file's content on a thread of its own while the
// connection's thread receives and decrypts the next frames: the two halves of a download's work
// run side by side. Pieces are handed over in order, copied or as whole buffers; the owner's
// thread hands them and waits for the end; add runs on the worker thread only.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace quillbox::protocol {

class BackgroundDecode {
  public:
    // add takes each piece; once it returns false, the later pieces are dropped.
    explicit BackgroundDecode(std::function<bool(std::span<const std::uint8_t>)> add);
    // Stops the worker (dropping what was not added yet) and waits for it.
    ~BackgroundDecode();
    BackgroundDecode(const BackgroundDecode&) = delete;
    BackgroundDecode& operator=(const BackgroundDecode&) = delete;

    // Waits while a few MiB are already waiting, so memory stays bounded.
    void Hand(std::span<const std::uint8_t> piece);
    // The same for the first used bytes of buffer, taken without a copy: buffer gets a spare
    // one back (of a piece already added, or empty).
    void Take(std::vector<std::uint8_t>& buffer, std::size_t used);
    // Waits until every piece handed was added: true when add accepted all of them.
    bool Finish();

  private:
    void Work();

    std::function<bool(std::span<const std::uint8_t>)> add_;
    std::mutex mutex_;
    std::condition_variable ready_, room_, idle_;
    struct Piece {
        std::vector<std::uint8_t> buffer;
        std::size_t used = 0;
    };
    std::deque<Piece> pieces_;
    // Buffers of pieces already added, used again: fresh pages for every MiB cost more than
    // the copy.
    std::vector<std::vector<std::uint8_t>> spare_;
    std::size_t held_ = 0;
    bool busy_ = false;
    bool stop_ = false;
    bool ok_ = true;
    std::thread worker_;
};

}  // namespace quillbox::protocol
