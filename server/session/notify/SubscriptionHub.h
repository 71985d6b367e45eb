// The server's subscribed connections, all served by one event-loop thread: it answers their
// PINGs, ends silent or misbehaving ones, and sends each a NOTICE (at most one per project every
// noticeGapMs) when the listing of a user it subscribed for has changed. Adopt and ResultChanged
// may be called from any thread; the destructor stops the loop and closes every connection.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/log/LogEntry.h"
#include "platform/Mutex.h"
#include "platform/Poller.h"
#include "server/session/notify/Subscription.h"

namespace quillbox::server {

class SubscriptionHub {
  public:
    struct Settings {
        int noticeGapMs = 250;      // least time between two notices to one connection
        int idleLimitMs = 180'000;  // a subscription that sends nothing this long is ended
        std::size_t most = 20'000;  // subscriptions at once; more are refused
    };

    explicit SubscriptionHub(LogTarget log) : SubscriptionHub(std::move(log), Settings()) {}
    SubscriptionHub(LogTarget log, Settings settings);
    ~SubscriptionHub();
    SubscriptionHub(const SubscriptionHub&) = delete;
    SubscriptionHub& operator=(const SubscriptionHub&) = delete;

    // Ends the loop and closes every subscribed connection; later adoptions are refused.
    void Stop();

    // Takes the connection over; false (the connection is left to the caller) when the hub
    // stops or is full.
    bool Adopt(std::unique_ptr<Subscription>& subscription);
    // The listing of user in project was written anew and differs from the one before.
    void ResultChanged(const std::string& project, const std::string& user);

    // Subscriptions being served, for tests and benches.
    std::size_t Count() const { return count_.load(); }

  private:
    struct Entry;
    void Run();
    void TakeArrivals();
    void TakeChanges();
    void Serve(std::uint64_t key);
    void SendDueNotices(std::int64_t nowMs, int& waitMs);
    void EndSilent(std::int64_t nowMs);
    void Drop(std::uint64_t key);

    LogTarget log_;
    Settings settings_;
    platform::Poller poller_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> count_{0};

    platform::Mutex stopMutex_;  // one Stop at a time
    platform::Mutex mutex_;
    std::vector<std::unique_ptr<Subscription>> arrivals_ GUARDED_BY(mutex_);
    std::vector<SubscribedLogin> changes_ GUARDED_BY(mutex_);

    // The loop's own (its thread only).
    std::unordered_map<std::uint64_t, std::unique_ptr<Entry>> entries_;
    std::uint64_t nextKey_ = 1;
    std::thread thread_;
};

}  // namespace quillbox::server
