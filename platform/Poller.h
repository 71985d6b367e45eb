// Readiness of many descriptors for one event-loop thread (epoll), with a wake-up that any
// thread may ring. The loop's thread owns the object; Wake is the only call safe from others.
#pragma once

#include <cstdint>
#include <vector>

namespace quillbox::platform {

class Poller {
  public:
    struct Ready {
        std::uint64_t key = 0;  // as given to Add
        bool readable = false;
        bool hungUp = false;  // the peer closed or the descriptor failed
    };

    Poller();
    ~Poller();
    Poller(const Poller&) = delete;
    Poller& operator=(const Poller&) = delete;

    bool IsOpen() const { return epoll_ >= 0 && wake_ >= 0; }
    // Watches descriptor for input under key (never 0, which Wait uses for the wake-up).
    bool Add(int descriptor, std::uint64_t key);
    void Remove(int descriptor);
    // Waits up to timeoutMs (< 0: forever) and fills ready; a Wake counts as ready with key 0.
    void Wait(int timeoutMs, std::vector<Ready>& ready);
    void Wake();

  private:
    int epoll_ = -1;
    int wake_ = -1;  // an eventfd
};

}  // namespace quillbox::platform
