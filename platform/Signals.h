// The termination and restart signals of a headless program, taken synchronously: construct a
// SignalWaiter on the main thread before any other thread starts (threads inherit the blocked
// mask), then Wait() on that thread. One waiter per process. SIGUSR1 is taken only when asked for
// (the client's "synchronise now"); elsewhere it keeps its default action.
#pragma once

#include <optional>

namespace quillbox::platform {

enum class ProcessSignal { Terminate, Interrupt, Hangup, User1 };

class SignalWaiter {
  public:
    // Blocks SIGTERM, SIGINT, SIGHUP (and SIGUSR1 with takeUser1) for this thread and its future
    // threads.
    explicit SignalWaiter(bool takeUser1 = false);
    ~SignalWaiter();  // restores the previous mask
    SignalWaiter(const SignalWaiter&) = delete;
    SignalWaiter& operator=(const SignalWaiter&) = delete;

    // Waits until one of the taken signals arrives.
    ProcessSignal Wait();
    // Waits at most timeoutMs; nothing when no signal came (a thread that polls a stop flag).
    std::optional<ProcessSignal> WaitFor(int timeoutMs);

  private:
    bool takeUser1_;
};

}  // namespace quillbox::platform
