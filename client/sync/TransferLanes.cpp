#include "client/sync/TransferLanes.h"

#include <optional>
#include <thread>

#include "platform/Mutex.h"

namespace quillbox::client {
namespace {

// Hands the steps out in order and collects how they ended.
class Dispenser {
  public:
    Dispenser(std::size_t steps, const TransferLanes::StopBefore& stopBefore)
        : steps_(steps), stopBefore_(stopBefore) {}

    std::optional<std::size_t> Take() {
        platform::MutexLock lock(mutex_);
        if (end_.lost || end_.stopped || end_.started >= steps_) {
            return std::nullopt;
        }
        if (stopBefore_ && stopBefore_(end_.started)) {
            end_.stopped = true;
            return std::nullopt;
        }
        return end_.started++;
    }
    void Ended(TransferLanes::Outcome outcome) {
        platform::MutexLock lock(mutex_);
        end_.lost = end_.lost || outcome == TransferLanes::Outcome::Lost;
        end_.failed = end_.failed || outcome == TransferLanes::Outcome::Failed;
    }
    TransferLanes::End End() {
        platform::MutexLock lock(mutex_);
        return end_;
    }

  private:
    const std::size_t steps_;
    const TransferLanes::StopBefore& stopBefore_;
    platform::Mutex mutex_;
    TransferLanes::End end_ GUARDED_BY(mutex_);
};

}  // namespace

TransferLanes::End TransferLanes::Run(std::size_t steps, const Carry& carry,
                                      const StopBefore& stopBefore) const {
    Dispenser dispenser(steps, stopBefore);
    auto lane = [&](std::size_t index) {
        while (const std::optional<std::size_t> step = dispenser.Take()) {
            dispenser.Ended(carry(*step, index, *remotes_[index]));
        }
    };
    std::vector<std::thread> others;
    // A lane with nothing left to take would only start and end again.
    for (std::size_t i = 1; i < remotes_.size() && i < steps; ++i) {
        others.emplace_back(lane, i);
    }
    lane(0);
    for (std::thread& t : others) {
        t.join();
    }
    return dispenser.End();
}

ExtraLanes::~ExtraLanes() {
    End(false);
}

ExtraLanes::Failed ExtraLanes::LogIn(int count, const Open& open) {
    std::vector<std::unique_ptr<LaneRemote>> made;
    for (int i = 0; i < count; ++i) {
        if (auto lane = open()) {
            made.push_back(std::move(lane));
        }
    }
    // Every log-in waits for its round trips: side by side they cost the time of one.
    std::vector<char> in(made.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < made.size(); ++i) {
        threads.emplace_back([&, i] { in[i] = made[i]->LogIn() ? 1 : 0; });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    Failed failed;
    failed.count = count - static_cast<int>(made.size());
    for (std::size_t i = 0; i < made.size(); ++i) {
        if (in[i] != 0) {
            lanes_.push_back(std::move(made[i]));
            continue;
        }
        if (failed.count++ == 0 || failed.reason.empty()) {
            failed.reason = made[i]->LastFailure();
        }
    }
    return failed;
}

std::vector<SyncRemote*> ExtraLanes::With(SyncRemote& main) const {
    std::vector<SyncRemote*> all{&main};
    for (const auto& lane : lanes_) {
        all.push_back(lane.get());
    }
    return all;
}

void ExtraLanes::End(bool logOut) {
    if (logOut) {
        for (const auto& lane : lanes_) {
            lane->LogOut();
        }
    }
    lanes_.clear();
}

}  // namespace quillbox::client
