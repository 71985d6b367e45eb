// A thread's queue of typed messages with timers. MessageLoop<M> is run by one thread; M is the
// loop's message type, usually a std::variant of message structs, so the compiler checks every
// post and, through std::visit, every handler. MessageTarget handles may be copied to and used
// by any thread; a target may be narrowed to one part of a loop's messages (any T that M can be
// made from), which is how a lower layer posts to a core without knowing its other messages.
#pragma once

#include <algorithm>
#include <chrono>
#include <concepts>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <typeindex>
#include <utility>

namespace quillbox::platform {

namespace detail {
template <class M>
struct MessageQueue;
}  // namespace detail

// Handle to post to a loop. Posting to a loop that is gone drops the message (and frees what it
// carries) and returns false. A default-constructed target is never valid.
template <class T>
class MessageTarget {
  public:
    MessageTarget() = default;

    // A target for T into a loop whose messages are U (U made from T).
    template <class U>
    requires(!std::same_as<T, U> && std::constructible_from<U, T&&>) MessageTarget(
        MessageTarget<U> wider)  // NOLINT(google-explicit-constructor): a narrowing view
        : state_(std::make_shared<const MessageTarget<U>>(std::move(wider))),
          push_([](const void* state, T&& message) {
              return static_cast<const MessageTarget<U>*>(state)->Post(U(std::move(message)));
          }),
          alive_([](const void* state) {
              return static_cast<const MessageTarget<U>*>(state)->IsValid();
          }) {}

    bool Post(T message) const { return state_ && push_(state_.get(), std::move(message)); }
    bool IsValid() const { return state_ && alive_(state_.get()); }

  private:
    template <class M>
    friend class MessageLoop;
    template <class>
    friend class MessageTarget;

    // Plain functions over an opaque state rather than virtual calls: posting is done from
    // every thread, also where nothing else (not a sanitizer's check) may take a descriptor.
    using Push = bool (*)(const void* state, T&& message);
    using Alive = bool (*)(const void* state);

    MessageTarget(std::shared_ptr<const void> state, Push push, Alive alive)
        : state_(std::move(state)), push_(push), alive_(alive) {}

    std::shared_ptr<const void> state_;
    Push push_ = nullptr;
    Alive alive_ = nullptr;
};

namespace detail {

using SteadyClock = std::chrono::steady_clock;

template <class M>
struct MessageQueue {
    struct Queued {
        M message;
        std::optional<std::type_index> timer;  // a timer's own message
    };
    struct Timer {
        std::chrono::milliseconds interval{0};
        SteadyClock::time_point due;
        bool pending = false;  // its message waits in the queue
        M (*make)() = nullptr;
    };

    std::mutex m;
    std::condition_variable cv;
    std::deque<Queued> messages;
    std::map<std::type_index, Timer> timers;
    bool quit = false;
    bool alive = true;

    bool Push(M&& message) {
        bool wasEmpty = false;
        {
            std::lock_guard lock(m);
            if (!alive) {
                return false;
            }
            wasEmpty = messages.empty();
            messages.push_back(Queued{std::move(message), std::nullopt});
        }
        // The loop sleeps only on an empty queue, so the post that filled it has woken it:
        // waking a thread costs the poster more than a small message's whole handling.
        if (wasEmpty) {
            cv.notify_one();
        }
        return true;
    }

    // Queues one message for every due timer that has none waiting; called with m held.
    void QueueDueTimers(SteadyClock::time_point now) {
        for (auto& [key, timer] : timers) {
            if (timer.pending || timer.due > now) {
                continue;
            }
            messages.push_back(Queued{timer.make(), key});
            timer.pending = true;
            // Missed ticks are not made up, as with window timers.
            timer.due += timer.interval;
            if (timer.due <= now) {
                timer.due = now + timer.interval;
            }
        }
    }

    SteadyClock::time_point EarliestTimer() const {
        auto earliest = SteadyClock::time_point::max();
        for (const auto& [key, timer] : timers) {
            if (!timer.pending) {
                earliest = std::min(earliest, timer.due);
            }
        }
        return earliest;
    }
};

}  // namespace detail

template <class M>
class MessageLoop {
  public:
    MessageLoop()
        : queue_(std::make_shared<detail::MessageQueue<M>>()),
          weak_(std::make_shared<const std::weak_ptr<detail::MessageQueue<M>>>(queue_)) {}
    // The targets become invalid; pending messages are freed.
    ~MessageLoop() {
        std::deque<typename detail::MessageQueue<M>::Queued> dropped;
        {
            std::lock_guard lock(queue_->m);
            queue_->alive = false;
            queue_->quit = true;
            dropped.swap(queue_->messages);
        }
        queue_->cv.notify_all();
        // Messages are freed here, outside the lock, in case a destructor posts again.
    }
    MessageLoop(const MessageLoop&) = delete;
    MessageLoop& operator=(const MessageLoop&) = delete;

    MessageTarget<M> Target() const {
        using Weak = std::weak_ptr<detail::MessageQueue<M>>;
        return MessageTarget<M>(
            weak_,
            [](const void* state, M&& message) {
                auto queue = static_cast<const Weak*>(state)->lock();
                return queue && queue->Push(std::move(message));
            },
            [](const void* state) {
                auto queue = static_cast<const Weak*>(state)->lock();
                if (!queue) {
                    return false;
                }
                std::lock_guard lock(queue->m);
                return queue->alive;
            });
    }

    // Handles messages on the calling thread until Quit() is called (by the handler or any thread).
    void Run(const std::function<void(M&)>& handler) {
        for (std::optional<M> m = Take(-1); m; m = Take(-1)) {
            handler(*m);
        }
    }
    // As Run, but a burst is taken in groups: when the queue has run empty after a message, the
    // thread sleeps for gather before it waits again. Posters then find no sleeper to wake, which
    // costs them more than a small message's whole handling; a message waits at most gather.
    void Run(const std::function<void(M&)>& handler, std::chrono::microseconds gather) {
        for (std::optional<M> m = Take(-1); m; m = Take(-1)) {
            handler(*m);
            if (Drained()) {
                std::this_thread::sleep_for(gather);
            }
        }
    }
    // Takes one message, waiting up to timeoutMs (< 0: forever); none on time-out or after Quit.
    std::optional<M> Take(int timeoutMs) {
        auto& q = *queue_;
        const auto start = detail::SteadyClock::now();
        const auto deadline = timeoutMs < 0 ? detail::SteadyClock::time_point::max()
                                            : start + std::chrono::milliseconds(timeoutMs);
        std::unique_lock lock(q.m);
        for (;;) {
            if (q.quit) {
                return std::nullopt;
            }
            const auto now = detail::SteadyClock::now();
            q.QueueDueTimers(now);
            if (!q.messages.empty()) {
                auto taken = std::move(q.messages.front());
                q.messages.pop_front();
                if (taken.timer) {
                    if (auto it = q.timers.find(*taken.timer); it != q.timers.end()) {
                        it->second.pending = false;
                    }
                }
                return std::optional<M>(std::move(taken.message));
            }
            if (now >= deadline) {
                return std::nullopt;
            }
            const auto wake = std::min(deadline, q.EarliestTimer());
            if (wake == detail::SteadyClock::time_point::max()) {
                q.cv.wait(lock);
            } else {
                q.cv.wait_until(lock, wake);
            }
        }
    }
    void Quit() {
        {
            std::lock_guard lock(queue_->m);
            queue_->quit = true;
        }
        queue_->cv.notify_all();
    }
    // Nothing waits in the queue and no Quit was asked for.
    bool Drained() const {
        std::lock_guard lock(queue_->m);
        return queue_->messages.empty() && !queue_->quit;
    }
    bool QuitRequested() const {
        std::lock_guard lock(queue_->m);
        return queue_->quit;
    }

    // Delivers a Tick{} every intervalMs on the loop's thread; setting it again restarts it.
    // At most one message of a timer waits in the queue at a time (missed ticks coalesce).
    template <class Tick>
    requires std::default_initializable<Tick> && std::constructible_from<M, Tick>
    void SetTimer(int intervalMs) {
        {
            std::lock_guard lock(queue_->m);
            auto& timer = queue_->timers[std::type_index(typeid(Tick))];
            timer.interval = std::chrono::milliseconds(std::max(intervalMs, 1));
            timer.due = detail::SteadyClock::now() + timer.interval;
            timer.make = [] { return M(Tick{}); };
        }
        queue_->cv.notify_all();
    }
    // The timer's waiting message goes too, so no tick arrives after KillTimer.
    template <class Tick>
    void KillTimer() {
        const std::type_index key(typeid(Tick));
        std::lock_guard lock(queue_->m);
        queue_->timers.erase(key);
        auto& msgs = queue_->messages;
        msgs.erase(std::remove_if(msgs.begin(), msgs.end(),
                                  [&](const auto& q) { return q.timer && *q.timer == key; }),
                   msgs.end());
    }

  private:
    std::shared_ptr<detail::MessageQueue<M>> queue_;
    // What every target holds: the queue, as long as the loop lives.
    std::shared_ptr<const std::weak_ptr<detail::MessageQueue<M>>> weak_;
};

}  // namespace quillbox::platform
