// A container being prepared for a download off the connection's answer path: the first
// milliseconds of deflating run on the connection's thread (a small file is ready before the
// client asks), the rest on a helper thread, so the connection keeps answering - "not ready"
// while it works. Made, asked and destroyed by the connection's thread only.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "common/zip/ByteSource.h"
#include "common/zip/ZipStreamWriter.h"
#include "platform/Event.h"

namespace quillbox::server {

class DownloadPreparation {
  public:
    enum class State { Working, Ready, Failed };

    // Deflates on the calling thread for up to inlineMs, then on a helper thread. stopping (the
    // server's) ends the work early, as a failure.
    DownloadPreparation(std::unique_ptr<ZipStreamWriter> container, int inlineMs,
                        const std::atomic<bool>& stopping);
    ~DownloadPreparation();  // stops and joins the helper thread
    DownloadPreparation(const DownloadPreparation&) = delete;
    DownloadPreparation& operator=(const DownloadPreparation&) = delete;

    // Waits up to waitMs for the preparation to end.
    State Wait(int waitMs);
    // Once Ready, the archive's bytes (read ahead when they are deflated as they go); null
    // otherwise or when taken already.
    std::unique_ptr<ByteSource> TakeSource();

  private:
    void Finish(ZipStreamWriter::State state);

    std::unique_ptr<ZipStreamWriter> container_;  // the helper thread's while it runs
    const std::atomic<bool>& stopping_;
    std::atomic<bool> cancel_{false};
    std::atomic<State> state_{State::Working};
    platform::Event done_{platform::Event::ResetMode::Manual};
    std::thread helper_;
};

}  // namespace quillbox::server
