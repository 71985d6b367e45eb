// Runs the remote tool's actions one at a time on a thread of their own, so that the dialog
// stays responsive while a session waits for the server, and tells the dialog on the GUI thread
// when an action has ended. The bytes an action moves are kept where the dialog's timer reads
// them. Construct, start and destroy on the GUI thread; Progress is called on the action's.
#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace quillbox::remote {

class RemoteActionRunner : public QObject {
    Q_OBJECT

  public:
    explicit RemoteActionRunner(QObject* parent = nullptr);
    // Waits for a running action; ask it to stop first (the session's shutting-down flag).
    ~RemoteActionRunner() override;

    // Starts action on its thread; false while another one runs.
    bool Start(std::function<bool()> action);
    bool Busy() const { return busy_; }

    // The running transfer: bytes moved and the whole size (0 while unknown).
    void Progress(std::uint64_t moved, std::uint64_t total);
    std::uint64_t Moved() const { return moved_.load(); }
    std::uint64_t Total() const { return total_.load(); }
    // Whether the running action has moved file bytes yet.
    bool Transferring() const { return transferring_.load(); }

  signals:
    // On the GUI thread, after the action's thread has ended.
    void Finished(bool ok);

  private:
    std::thread thread_;
    bool busy_ = false;
    std::atomic<std::uint64_t> moved_{0};
    std::atomic<std::uint64_t> total_{0};
    std::atomic<bool> transferring_{false};
};

}  // namespace quillbox::remote
