// The termination and restart signals of a GUI program, handed to the GUI thread: a thread of
// its own takes them from the waiter (constructed before any other thread started) and queues
// the handler onto context's thread. Construct and destroy on the GUI thread; the destructor
// ends the thread, and context must outlive this object.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <thread>

#include "platform/Signals.h"

namespace quillbox::gui {

class GuiSignalHandler {
  public:
    GuiSignalHandler(platform::SignalWaiter& waiter, QObject* context,
                     std::function<void(platform::ProcessSignal)> handler);
    ~GuiSignalHandler();
    GuiSignalHandler(const GuiSignalHandler&) = delete;
    GuiSignalHandler& operator=(const GuiSignalHandler&) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace quillbox::gui
