// Starts a project's synchronisation a moment after files change in its root: one thread watches
// every project's tree, waits until a burst of changes has been quiet for a while and then calls
// the fire function with the project's index. Changes the project's own cycle makes do not
// count; other changes during a cycle call for one more cycle after it. When the system's limit
// of watches is reached, the project is left to the timer with one Warning.
// AddProject, Start and Stop belong to the owner's thread; the cycle calls come from the
// workers' threads; fire is called on the trigger's own thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/ClientProject.h"
#include "client/live/LocalTreeChanges.h"
#include "client/live/ProjectChanges.h"
#include "common/log/LogEntry.h"
#include "platform/Mutex.h"
#include "platform/TreeWatcher.h"

namespace quillbox::client {

class ChangeTrigger {
  public:
    struct Settings {
        int quietMs = 2000;  // how long a burst must have been quiet before its cycle
        platform::TreeWatcher::Options watcher;
    };
    using Fire = std::function<void(int project)>;

    ChangeTrigger(LogTarget log, Settings settings, Fire fire);
    ~ChangeTrigger();  // Stop()
    ChangeTrigger(const ChangeTrigger&) = delete;
    ChangeTrigger& operator=(const ChangeTrigger&) = delete;

    // Before Start, in list order: the index is the project's place in that order.
    void AddProject(const ClientProject& project);
    void Start();
    void Stop();

    // From the project's worker.
    void CycleStarted(int project);
    void OwnStep(int project, std::string_view folder, std::string_view file);
    void CycleEnded(int project);

    // The project's whole tree is watched (false before the thread has set it up).
    bool IsWatching(int project) const;

    // What changed in the project's tree since the last call, own steps included, for its
    // scan; everything while the tree is not watched, after an overflow and after
    // RequireFullScan.
    LocalTreeChanges TakeChanges(int project);
    // The next TakeChanges of every project says everything (the timer's full scans).
    void RequireFullScan();

  private:
    enum class Watch { Pending, Watching, RootMissing, TimerOnly };
    struct Project {
        Project(std::string n, ProjectChanges c) : name(std::move(n)), changes(std::move(c)) {}
        std::string name;
        ProjectChanges changes;
        Watch watch = Watch::Pending;
        bool inCycle = false;
        bool endPending = false;
        bool changedInCycle = false;
        std::optional<std::int64_t> deadline;             // monotonic ms
        LocalTreeChanges seen = LocalTreeChanges::All();  // since the last TakeChanges
    };

    void ThreadMain();
    void Arm(int index) EXCLUDES(mutex_);
    void Apply(const platform::TreeWatcher::Change& change, std::int64_t now) REQUIRES(mutex_);
    void Changed(Project& p, std::int64_t now) REQUIRES(mutex_);
    void TimerOnly(Project& p, const std::string& why) REQUIRES(mutex_);
    int NextTimeout(std::int64_t now) const REQUIRES(mutex_);

    LogTarget log_;
    Settings settings_;
    Fire fire_;
    std::unique_ptr<platform::TreeWatcher> watcher_;  // used on the trigger's thread only

    mutable platform::Mutex mutex_;
    std::vector<Project> projects_ GUARDED_BY(mutex_);  // the list itself is fixed once started
    bool stopping_ GUARDED_BY(mutex_) = false;
    std::thread thread_;
};

}  // namespace quillbox::client
