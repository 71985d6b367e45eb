// A program core's Run() on a thread of its own, as both tray programs' main dialogs run their
// core: the GUI thread hears when Run() has returned, and the thread is joined exactly once.
// Every member on the GUI thread only.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <thread>

namespace quillbox::gui {

class CoreThread {
  public:
    CoreThread() = default;
    // Waits for a thread that still runs.
    ~CoreThread();
    CoreThread(const CoreThread&) = delete;
    CoreThread& operator=(const CoreThread&) = delete;

    // run on the new thread; once it has returned, ended on context's thread with the thread
    // joined (dropped when context is gone by then).
    void Start(QObject* context, std::function<void()> run, std::function<void()> ended);
    bool Running() const { return thread_.joinable(); }
    // Waits until run has returned. handleGuiEvents: the GUI thread goes on handling events
    // meanwhile, for a core that may be waiting for a box on it (ended may run then).
    void WaitForEnd(bool handleGuiEvents);

  private:
    void Join();

    std::thread thread_;
    std::atomic<bool> returned_{false};
};

}  // namespace quillbox::gui
