// A thread's queue of posted messages with timers: the stand-in for a window's message queue.
// The loop is run by one thread; MessageTarget handles may be copied to and used by any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace quillbox::platform {

// Base of every record posted with a message; the receiver owns it through Message::payload.
class MessagePayload {
  public:
    virtual ~MessagePayload() = default;
};

template <class T>
class Boxed : public MessagePayload {
  public:
    explicit Boxed(T v) : value(std::move(v)) {}
    T value;
};

constexpr unsigned WM_TIMER = 0x0113;  // timer messages carry the timer id in wParam
constexpr unsigned WM_APP = 0x8000;

struct Message {
    unsigned id = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    std::unique_ptr<MessagePayload> payload;

    // The posted record of type T, or nullptr when the message carries none or another type.
    template <class T>
    T* Record() const {
        auto* boxed = dynamic_cast<Boxed<T>*>(payload.get());
        return boxed ? &boxed->value : nullptr;
    }
};

namespace detail {
struct MessageQueue;
}

// Handle to post to a loop ("window reference"). Posting to a loop that is gone drops the message
// and returns false. A default-constructed target is never valid.
class MessageTarget {
  public:
    MessageTarget() = default;
    bool Post(Message message) const;
    bool Post(unsigned id, std::uintptr_t wParam = 0, std::intptr_t lParam = 0) const;
    template <class T>
    bool PostRecord(unsigned id, T record, std::uintptr_t wParam = 0) const {
        Message m;
        m.id = id;
        m.wParam = wParam;
        m.payload = std::make_unique<Boxed<T>>(std::move(record));
        return Post(std::move(m));
    }
    bool IsValid() const;

  private:
    friend class MessageLoop;
    explicit MessageTarget(std::weak_ptr<detail::MessageQueue> q) : queue_(std::move(q)) {}
    std::weak_ptr<detail::MessageQueue> queue_;
};

class MessageLoop {
  public:
    MessageLoop();
    ~MessageLoop();  // the target becomes invalid; pending messages are freed
    MessageLoop(const MessageLoop&) = delete;
    MessageLoop& operator=(const MessageLoop&) = delete;

    MessageTarget Target() const;

    // Handles messages on the calling thread until Quit() is called (by the handler or any thread).
    void Run(const std::function<void(Message&)>& handler);
    // Takes one message, waiting up to timeoutMs (< 0: forever); false on time-out or after Quit.
    bool GetMessage(Message& out, int timeoutMs);
    void Quit();
    bool QuitRequested() const;

    // Delivers WM_TIMER with wParam = timerId every intervalMs on the loop's thread; setting an
    // existing id restarts it. Like Win32, at most one timer message per id is pending at a time.
    void SetTimer(unsigned timerId, int intervalMs);
    void KillTimer(unsigned timerId);

  private:
    std::shared_ptr<detail::MessageQueue> queue_;
};

}  // namespace quillbox::platform
