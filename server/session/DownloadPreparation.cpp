#include "server/session/DownloadPreparation.h"

#include <chrono>

#include "common/zip/TransferContainer.h"

namespace quillbox::server {

namespace {
// Deflated between two looks at the clock and at the stop flags.
constexpr std::uint64_t kStepBytes = 1u << 20;
}  // namespace

DownloadPreparation::DownloadPreparation(std::unique_ptr<ZipStreamWriter> container, int inlineMs,
                                         const std::atomic<bool>& stopping)
    : container_(std::move(container)), stopping_(stopping) {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::milliseconds(inlineMs);
    ZipStreamWriter::State s = ZipStreamWriter::State::Preparing;
    while (s == ZipStreamWriter::State::Preparing && !stopping_.load() && Clock::now() < until) {
        s = container_->Prepare(kStepBytes);
    }
    if (s != ZipStreamWriter::State::Preparing || stopping_.load()) {
        Finish(s);
        return;
    }
    helper_ = std::thread([this] {
        ZipStreamWriter::State state = ZipStreamWriter::State::Preparing;
        while (state == ZipStreamWriter::State::Preparing && !cancel_.load() && !stopping_.load()) {
            state = container_->Prepare(kStepBytes, &cancel_);
        }
        Finish(state);
    });
}

DownloadPreparation::~DownloadPreparation() {
    cancel_ = true;
    if (helper_.joinable()) {
        helper_.join();
    }
}

void DownloadPreparation::Finish(ZipStreamWriter::State state) {
    state_ = state == ZipStreamWriter::State::Ready ? State::Ready : State::Failed;
    done_.Set();
}

DownloadPreparation::State DownloadPreparation::Wait(int waitMs) {
    done_.Wait(waitMs);
    return state_.load();
}

std::unique_ptr<ByteSource> DownloadPreparation::TakeSource() {
    if (Wait(0) != State::Ready || !container_) {
        return nullptr;
    }
    if (helper_.joinable()) {
        helper_.join();  // it has ended: the container is ours again
    }
    return SendingSource(std::move(container_));
}

}  // namespace quillbox::server
