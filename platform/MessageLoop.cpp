#include "platform/MessageLoop.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace quillbox::platform {

namespace detail {

using SteadyClock = std::chrono::steady_clock;

struct QueuedMessage {
    Message message;
    bool fromTimer = false;  // a timer's own message, so a posted WM_TIMER does not clear pending
};

struct Timer {
    std::chrono::milliseconds interval{0};
    SteadyClock::time_point due;
    bool pending = false;  // its message waits in the queue
};

struct MessageQueue {
    std::mutex m;
    std::condition_variable cv;
    std::deque<QueuedMessage> messages;
    std::map<unsigned, Timer> timers;
    bool quit = false;
    bool alive = true;

    // Queues one message for every due timer that has none waiting; called with m held.
    void QueueDueTimers(SteadyClock::time_point now) {
        for (auto& [id, timer] : timers) {
            if (timer.pending || timer.due > now) {
                continue;
            }
            QueuedMessage q;
            q.message.id = WM_TIMER;
            q.message.wParam = id;
            q.fromTimer = true;
            messages.push_back(std::move(q));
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
        for (const auto& [id, timer] : timers) {
            if (!timer.pending) {
                earliest = std::min(earliest, timer.due);
            }
        }
        return earliest;
    }
};

}  // namespace detail

bool MessageTarget::Post(Message message) const {
    auto queue = queue_.lock();
    if (!queue) {
        return false;
    }
    bool wasEmpty = false;
    {
        std::lock_guard lock(queue->m);
        if (!queue->alive) {
            return false;
        }
        wasEmpty = queue->messages.empty();
        queue->messages.push_back(detail::QueuedMessage{std::move(message), false});
    }
    // The loop sleeps only on an empty queue, so the post that filled it has woken it: waking a
    // thread costs the poster more than a small message's whole handling.
    if (wasEmpty) {
        queue->cv.notify_one();
    }
    return true;
}

bool MessageTarget::Post(unsigned id, std::uintptr_t wParam, std::intptr_t lParam) const {
    Message m;
    m.id = id;
    m.wParam = wParam;
    m.lParam = lParam;
    return Post(std::move(m));
}

bool MessageTarget::IsValid() const {
    auto queue = queue_.lock();
    if (!queue) {
        return false;
    }
    std::lock_guard lock(queue->m);
    return queue->alive;
}

MessageLoop::MessageLoop() : queue_(std::make_shared<detail::MessageQueue>()) {}

MessageLoop::~MessageLoop() {
    std::deque<detail::QueuedMessage> dropped;
    {
        std::lock_guard lock(queue_->m);
        queue_->alive = false;
        queue_->quit = true;
        dropped.swap(queue_->messages);
    }
    queue_->cv.notify_all();
    // Payloads are freed here, outside the lock, in case a destructor posts again.
}

MessageTarget MessageLoop::Target() const {
    return MessageTarget(queue_);
}

void MessageLoop::Run(const std::function<void(Message&)>& handler) {
    Message m;
    while (GetMessage(m, -1)) {
        handler(m);
        m = Message{};
    }
}

bool MessageLoop::GetMessage(Message& out, int timeoutMs) {
    auto& q = *queue_;
    const auto start = detail::SteadyClock::now();
    const auto deadline = timeoutMs < 0 ? detail::SteadyClock::time_point::max()
                                        : start + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(q.m);
    for (;;) {
        if (q.quit) {
            return false;
        }
        const auto now = detail::SteadyClock::now();
        q.QueueDueTimers(now);
        if (!q.messages.empty()) {
            detail::QueuedMessage taken = std::move(q.messages.front());
            q.messages.pop_front();
            if (taken.fromTimer) {
                auto it = q.timers.find(static_cast<unsigned>(taken.message.wParam));
                if (it != q.timers.end()) {
                    it->second.pending = false;
                }
            }
            out = std::move(taken.message);
            return true;
        }
        if (now >= deadline) {
            return false;
        }
        const auto wake = std::min(deadline, q.EarliestTimer());
        if (wake == detail::SteadyClock::time_point::max()) {
            q.cv.wait(lock);
        } else {
            q.cv.wait_until(lock, wake);
        }
    }
}

void MessageLoop::Quit() {
    {
        std::lock_guard lock(queue_->m);
        queue_->quit = true;
    }
    queue_->cv.notify_all();
}

bool MessageLoop::QuitRequested() const {
    std::lock_guard lock(queue_->m);
    return queue_->quit;
}

void MessageLoop::SetTimer(unsigned timerId, int intervalMs) {
    {
        std::lock_guard lock(queue_->m);
        auto& timer = queue_->timers[timerId];
        timer.interval = std::chrono::milliseconds(std::max(intervalMs, 1));
        timer.due = detail::SteadyClock::now() + timer.interval;
    }
    queue_->cv.notify_all();
}

void MessageLoop::KillTimer(unsigned timerId) {
    std::lock_guard lock(queue_->m);
    queue_->timers.erase(timerId);
    // A killed timer's waiting message goes too, so no tick arrives after KillTimer.
    auto& msgs = queue_->messages;
    msgs.erase(std::remove_if(msgs.begin(), msgs.end(),
                              [&](const detail::QueuedMessage& q) {
                                  return q.fromTimer && q.message.wParam == timerId;
                              }),
               msgs.end());
}

}  // namespace quillbox::platform
