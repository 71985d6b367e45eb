// Automatic- or manual-reset event, the stand-in for a Win32 event object; any thread may use it.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>

namespace quillbox::platform {

class Event {
  public:
    enum class ResetMode { Automatic, Manual };

    explicit Event(ResetMode mode = ResetMode::Automatic, bool initiallySet = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // Waits until set; an automatic-reset event is consumed. timeoutMs < 0 waits forever.
    bool Wait(int timeoutMs);

  private:
    friend int WaitAny(std::span<Event* const> events, int timeoutMs);
    struct Shared;
    std::shared_ptr<Shared> shared_;
    ResetMode mode_;
};

constexpr int kWaitTimeout = -1;

// Index of the first signalled event in the given order (so earlier events have priority), or
// kWaitTimeout. Only the returned event is consumed when it is automatic-reset.
// timeoutMs < 0 waits forever.
int WaitAny(std::span<Event* const> events, int timeoutMs);

}  // namespace quillbox::platform
