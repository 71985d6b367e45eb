// Reads a byte stream on a thread of its own, a bounded distance ahead of the reader, so that
// producing the bytes (deflating a large file) overlaps with sending them. The reading side is
// one thread at a time; the wrapped stream is used only by the helper thread until it ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "common/zip/ByteSource.h"
#include "platform/Event.h"
#include "platform/Mutex.h"

namespace quillbox {

class ReadAhead : public ByteSource {
  public:
    // At most pieces * pieceSize bytes wait between the two threads.
    explicit ReadAhead(std::unique_ptr<ByteSource> source, std::size_t pieceSize = 256u << 10,
                       std::size_t pieces = 8);
    ~ReadAhead() override;  // stops and joins the helper thread
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    std::size_t Read(std::uint8_t* out, std::size_t count) override;
    bool Failed() const override;

  private:
    void Run();

    std::unique_ptr<ByteSource> source_;
    const std::size_t pieceSize_;
    const std::size_t pieces_;

    mutable platform::Mutex mutex_;
    std::deque<std::vector<std::uint8_t>> ready_ GUARDED_BY(mutex_);
    bool ended_ GUARDED_BY(mutex_) = false;
    bool failed_ GUARDED_BY(mutex_) = false;
    bool stop_ GUARDED_BY(mutex_) = false;
    platform::Event filled_;  // a piece was added or the stream ended
    platform::Event taken_;   // a piece was taken or the reader is going

    std::vector<std::uint8_t> current_;  // reader side only
    std::size_t currentPos_ = 0;
    std::thread thread_;
};

}  // namespace quillbox
