// Watches one project's tree for changes (inotify, through platform::TreeWatcher) on a thread of
// its own and gathers them as TreeChanges for the project thread, which it wakes through the
// given event once a burst of changes has been quiet for a moment (or has lasted too long). An
// overflow of the system's queue, a tree that can no longer be watched or a root that went ask
// for a full walk; where watching is not possible at all the project is left to its timed full
// walks, with one Warning. Start, Stop and the constructor belong to the project thread; Take,
// WaitArmed and the queries may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "common/log/LogEntry.h"
#include "platform/Event.h"
#include "platform/Mutex.h"
#include "platform/TreeWatcher.h"
#include "server/scan/TreeChanges.h"

namespace quillbox::server {

struct ProjectWatchSettings {
    int quietMs = 100;     // how long a burst must be quiet before the project thread is woken
    int maxDelayMs = 400;  // the longest a burst makes it wait
    int rearmMs = 2000;    // how often a missing root is looked for again
    platform::TreeWatcher::Options watcher;
};

class ProjectWatch {
  public:
    using Settings = ProjectWatchSettings;

    // ready: set when changes are waiting; outlives the watch.
    ProjectWatch(LogTarget log, std::string projectName, std::string root, Settings settings,
                 platform::Event& ready);
    ~ProjectWatch();  // Stop()
    ProjectWatch(const ProjectWatch&) = delete;
    ProjectWatch& operator=(const ProjectWatch&) = delete;

    void Start();
    void Stop();

    // Waits until the first attempt to watch the tree has ended, so that a walk that starts
    // after it misses no change. False on time-out.
    bool WaitArmed(int timeoutMs);
    // What changed since the last Take.
    TreeChanges Take() EXCLUDES(mutex_);
    // The tree is watched now (changes are reported as they happen).
    bool Watching() const EXCLUDES(mutex_);
    // Test seam: the watcher reports an overflow of the system's queue.
    void SimulateOverflow();

  private:
    enum class State { Pending, Watching, RootMissing, TimerOnly };

    void ThreadMain();
    void Arm() EXCLUDES(mutex_);
    void Apply(const platform::TreeWatcher::Change& change) REQUIRES(mutex_);
    void TimerOnly(const std::string& why) REQUIRES(mutex_);
    // Project-relative folder ("\" between parts, empty for the root); nullopt outside the tree.
    std::optional<std::string> Relative(const std::string& folder) const;
    int NextTimeout(std::int64_t now) const REQUIRES(mutex_);

    LogTarget log_;
    std::string projectName_;
    std::string root_;  // as the watcher names folders
    Settings settings_;
    platform::Event& ready_;
    platform::Event armed_{platform::Event::ResetMode::Manual};
    std::unique_ptr<platform::TreeWatcher> watcher_;  // the watch thread's alone

    mutable platform::Mutex mutex_;
    State state_ GUARDED_BY(mutex_) = State::Pending;
    TreeChanges pending_ GUARDED_BY(mutex_);
    std::optional<std::int64_t> burstStart_ GUARDED_BY(mutex_);  // monotonic ms
    std::int64_t lastChange_ GUARDED_BY(mutex_) = 0;
    bool stopping_ GUARDED_BY(mutex_) = false;
    std::thread thread_;
};

}  // namespace quillbox::server
