// The reports of one file's transfer to a TransferObserver, a few hundred KiB apart. Used on
// the thread that runs the transfer; the observer may be none.
#pragma once

#include <cstdint>
#include <string>

#include "platform/StopPoint.h"
#include "protocol/TransferObserver.h"

namespace quillbox::protocol {

class TransferReport {
  public:
    static constexpr std::uint64_t kStep = 256u << 10;

    TransferReport(TransferObserver* observer, TransferProgress::Direction direction,
                   const std::string& folder, const std::string& file)
        : observer_(observer) {
        report_.direction = direction;
        report_.folder = folder;
        report_.file = file;
        Tell();
    }
    void Update(std::uint64_t done, std::uint64_t total) {
        report_.done = done;
        report_.total = total;
        platform::StopPoint(report_.direction == TransferProgress::Direction::Download
                                ? "client.download"
                                : "client.upload",
                            done, total);
        if (done >= told_ + kStep || done == total) {
            told_ = done;
            Tell();
        }
    }
    void Finish() {
        if (!report_.finished) {
            report_.finished = true;
            Tell();
        }
    }

  private:
    void Tell() {
        if (observer_ != nullptr) {
            observer_->OnTransferProgress(report_);
        }
    }
    TransferObserver* observer_;
    TransferProgress report_;
    std::uint64_t told_ = 0;
};

}  // namespace quillbox::protocol
