// What a front end hears of a download or an upload while it runs: the file and how many of its
// bytes are done. Called on the thread that runs the session, at the start, every few hundred
// KiB and at the end of each file; an observer that shows it elsewhere posts a copy on (the
// names are views valid during the call only).
#pragma once

#include <cstdint>
#include <string_view>

namespace quillbox::protocol {

struct TransferProgress {
    enum class Direction { Download, Upload };
    Direction direction = Direction::Download;
    std::string_view folder;  // as the scan results name it ("RootFolder" for the root)
    std::string_view file;
    std::uint64_t done = 0;   // bytes of the file
    std::uint64_t total = 0;  // the file's size, once known (a download learns it from its
                              // first block)
    bool finished = false;    // the last report of this file (done == total when it arrived)
};

class TransferObserver {
  public:
    virtual ~TransferObserver() = default;
    virtual void OnTransferProgress(const TransferProgress& progress) = 0;
};

}  // namespace quillbox::protocol
