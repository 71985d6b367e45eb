// The termination and restart signals of a headless program, taken synchronously: construct a
// SignalWaiter on the main thread before any other thread starts (threads inherit the blocked
// mask), then Wait() on that thread. One waiter per process.
#pragma once

#include <optional>

namespace quillbox::platform {

enum class ProcessSignal { Terminate, Interrupt, Hangup };

class SignalWaiter {
  public:
    SignalWaiter();   // blocks SIGTERM, SIGINT and SIGHUP for this thread and its future threads
    ~SignalWaiter();  // restores the previous mask
    SignalWaiter(const SignalWaiter&) = delete;
    SignalWaiter& operator=(const SignalWaiter&) = delete;

    // Waits until one of the three signals arrives.
    ProcessSignal Wait();
    // Waits at most timeoutMs; nothing when no signal came (a thread that polls a stop flag).
    std::optional<ProcessSignal> WaitFor(int timeoutMs);
};

}  // namespace quillbox::platform
