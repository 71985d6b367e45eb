#include "platform/Event.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace quillbox::platform {

namespace {

// One per blocked WaitAny call; every event it waits on notifies it when set.
struct Waiter {
    std::mutex m;
    std::condition_variable cv;
    bool notified = false;
};

}  // namespace

// Lock order: an event's mutex before a waiter's mutex, never the other way round.
struct Event::Shared {
    std::mutex m;
    bool set = false;
    std::vector<Waiter*> waiters;
};

Event::Event(ResetMode mode, bool initiallySet) : shared_(std::make_shared<Shared>()), mode_(mode) {
    shared_->set = initiallySet;
}

Event::~Event() = default;

void Event::Set() {
    std::lock_guard lock(shared_->m);
    shared_->set = true;
    for (Waiter* w : shared_->waiters) {
        std::lock_guard wl(w->m);
        w->notified = true;
        w->cv.notify_one();
    }
}

void Event::Reset() {
    std::lock_guard lock(shared_->m);
    shared_->set = false;
}

bool Event::IsSet() const {
    std::lock_guard lock(shared_->m);
    return shared_->set;
}

bool Event::Wait(int timeoutMs) {
    Event* self = this;
    return WaitAny(std::span<Event* const>(&self, 1), timeoutMs) == 0;
}

namespace {

// Takes the first signalled event in order, consuming it when automatic-reset.
int TakeFirstSet(std::span<Event* const> events, auto&& shared, auto&& isAutomatic) {
    for (std::size_t i = 0; i < events.size(); ++i) {
        auto& s = shared(events[i]);
        std::lock_guard lock(s.m);
        if (s.set) {
            if (isAutomatic(events[i])) {
                s.set = false;
            }
            // Set between two looks at an event listed twice: its first place still counts.
            const auto first = std::find(events.begin(), events.end(), events[i]);
            return static_cast<int>(first - events.begin());
        }
    }
    return kWaitTimeout;
}

}  // namespace

int WaitAny(std::span<Event* const> events, int timeoutMs) {
    auto shared = [](Event* e) -> Event::Shared& { return *e->shared_; };
    auto isAutomatic = [](Event* e) { return e->mode_ == Event::ResetMode::Automatic; };

    int found = TakeFirstSet(events, shared, isAutomatic);
    if (found != kWaitTimeout || timeoutMs == 0 || events.empty()) {
        return found;
    }

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    Waiter waiter;
    for (Event* e : events) {
        std::lock_guard lock(shared(e).m);
        shared(e).waiters.push_back(&waiter);
    }

    for (;;) {
        {
            // Cleared before the scan: a Set after this point is seen by the wait below.
            std::lock_guard wl(waiter.m);
            waiter.notified = false;
        }
        found = TakeFirstSet(events, shared, isAutomatic);
        if (found != kWaitTimeout) {
            break;
        }
        std::unique_lock wl(waiter.m);
        if (timeoutMs < 0) {
            waiter.cv.wait(wl, [&] { return waiter.notified; });
        } else if (!waiter.cv.wait_until(wl, deadline, [&] { return waiter.notified; })) {
            break;
        }
    }

    for (Event* e : events) {
        auto& s = shared(e);
        std::lock_guard lock(s.m);
        s.waiters.erase(std::remove(s.waiters.begin(), s.waiters.end(), &waiter), s.waiters.end());
    }
    return found;
}

}  // namespace quillbox::platform
