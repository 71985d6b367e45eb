#include "client/live/ChangeTrigger.h"

#include <algorithm>
#include <utility>

#include "client/scan/NameFilters.h"
#include "platform/Clock.h"
#include "protocol/wire/TransferNames.h"

namespace quillbox::client {
namespace {

using platform::TreeWatcher;

constexpr const char* kLimitReached =
    "the system's limit of watched folders is reached, changes are no longer watched";

}  // namespace

ChangeTrigger::ChangeTrigger(LogTarget log, Settings settings, Fire fire)
    : log_(std::move(log)), settings_(settings), fire_(std::move(fire)) {}

ChangeTrigger::~ChangeTrigger() {
    Stop();
}

void ChangeTrigger::AddProject(const ClientProject& project) {
    platform::MutexLock lock(mutex_);
    projects_.emplace_back(
        project.projectName,
        ProjectChanges(project.rootPath, project.folderFilters, project.fileFilters));
}

void ChangeTrigger::Start() {
    if (thread_.joinable()) {
        return;
    }
    watcher_ = std::make_unique<TreeWatcher>(settings_.watcher);
    thread_ = std::thread([this] { ThreadMain(); });
}

void ChangeTrigger::Stop() {
    if (!thread_.joinable()) {
        return;
    }
    {
        platform::MutexLock lock(mutex_);
        stopping_ = true;
    }
    watcher_->Wake();
    thread_.join();
}

void ChangeTrigger::CycleStarted(int index) {
    platform::MutexLock lock(mutex_);
    Project& p = projects_.at(static_cast<std::size_t>(index));
    // The scan about to run sees whatever changed so far.
    p.inCycle = true;
    p.deadline.reset();
    p.changedInCycle = false;
    // Right after the cycle before, its own changes may still be on their way.
    if (!p.endPending) {
        p.changes.ForgetOwnSteps();
    }
    p.endPending = false;
}

void ChangeTrigger::OwnStep(int index, std::string_view folder, std::string_view file) {
    platform::MutexLock lock(mutex_);
    projects_.at(static_cast<std::size_t>(index)).changes.NoteOwnStep(folder, file);
}

void ChangeTrigger::CycleEnded(int index) {
    {
        platform::MutexLock lock(mutex_);
        projects_.at(static_cast<std::size_t>(index)).endPending = true;
    }
    // The thread reads what the cycle's own steps left queued before it lets the cycle end.
    if (watcher_) {
        watcher_->Wake();
    }
}

bool ChangeTrigger::IsWatching(int index) const {
    platform::MutexLock lock(mutex_);
    return projects_.at(static_cast<std::size_t>(index)).watch == Watch::Watching;
}

LocalTreeChanges ChangeTrigger::TakeChanges(int index) {
    platform::MutexLock lock(mutex_);
    Project& p = projects_.at(static_cast<std::size_t>(index));
    if (p.watch != Watch::Watching) {
        p.seen = LocalTreeChanges::All();
    }
    return std::exchange(p.seen, LocalTreeChanges());
}

void ChangeTrigger::RequireFullScan() {
    platform::MutexLock lock(mutex_);
    for (Project& p : projects_) {
        p.seen.NoteEverything();
    }
}

void ChangeTrigger::ThreadMain() {
    if (!watcher_->IsOpen()) {
        platform::MutexLock lock(mutex_);
        for (Project& p : projects_) {
            p.watch = Watch::TimerOnly;
        }
        log_.Warning("Changes in the project folders cannot be watched (" + watcher_->OpenError() +
                     "), the projects synchronise by the timer alone");
        return;
    }
    int count = 0;
    {
        platform::MutexLock lock(mutex_);
        count = static_cast<int>(projects_.size());
    }
    for (int i = 0; i < count; ++i) {
        Arm(i);
    }
    std::vector<TreeWatcher::Change> changes;
    for (;;) {
        int timeout = -1;
        {
            platform::MutexLock lock(mutex_);
            if (stopping_) {
                return;
            }
            timeout = NextTimeout(platform::MonotonicMs());
        }
        changes.clear();
        watcher_->Wait(timeout, changes);
        const std::int64_t now = platform::MonotonicMs();
        std::vector<int> due;
        std::vector<int> rearm;
        {
            platform::MutexLock lock(mutex_);
            if (stopping_) {
                return;
            }
            for (const TreeWatcher::Change& c : changes) {
                Apply(c, now);
            }
            for (int i = 0; i < static_cast<int>(projects_.size()); ++i) {
                Project& p = projects_[static_cast<std::size_t>(i)];
                if (p.endPending) {
                    p.endPending = false;
                    p.inCycle = false;
                    p.changes.ForgetOwnSteps();
                    if (p.changedInCycle) {
                        p.changedInCycle = false;
                        p.deadline = now + settings_.quietMs;
                    }
                    if (p.watch == Watch::RootMissing) {
                        rearm.push_back(i);
                    }
                }
                if (p.deadline && !p.inCycle && *p.deadline <= now) {
                    p.deadline.reset();
                    due.push_back(i);
                }
            }
        }
        for (int i : rearm) {
            Arm(i);
        }
        for (int i : due) {
            fire_(i);
        }
    }
}

void ChangeTrigger::Arm(int index) {
    std::string root;
    std::vector<std::string> filters;
    {
        platform::MutexLock lock(mutex_);
        const Project& p = projects_[static_cast<std::size_t>(index)];
        root = p.changes.Root();
        filters = p.changes.FolderFilters();
    }
    // The walk may take a while: the workers must not wait for it meanwhile.
    const TreeWatcher::AddResult result =
        watcher_->AddTree(index, root, [filters = std::move(filters)](std::string_view name) {
            return FolderNameFiltered(name, filters);
        });
    platform::MutexLock lock(mutex_);
    Project& p = projects_[static_cast<std::size_t>(index)];
    switch (result) {
        case TreeWatcher::AddResult::Ok:
            p.watch = Watch::Watching;
            break;
        case TreeWatcher::AddResult::Missing:
            p.watch = Watch::RootMissing;  // the cycle reports it; watched once it is back
            break;
        case TreeWatcher::AddResult::LimitReached:
            TimerOnly(p, kLimitReached);
            break;
        case TreeWatcher::AddResult::Failed:
            TimerOnly(p, "its root folder cannot be watched for changes");
            break;
    }
}

void ChangeTrigger::Apply(const TreeWatcher::Change& c, std::int64_t now) {
    if (c.kind == TreeWatcher::ChangeKind::Overflow) {
        for (Project& p : projects_) {
            p.seen.NoteEverything();
            if (p.watch == Watch::Watching) {
                Changed(p, now);
            }
        }
        return;
    }
    if (c.tree < 0 || c.tree >= static_cast<int>(projects_.size())) {
        return;
    }
    Project& p = projects_[static_cast<std::size_t>(c.tree)];
    if (c.kind != TreeWatcher::ChangeKind::Written && c.kind != TreeWatcher::ChangeKind::Removed) {
        p.seen.NoteEverything();
    }
    switch (c.kind) {
        case TreeWatcher::ChangeKind::LimitReached:
            TimerOnly(p, kLimitReached);
            return;
        case TreeWatcher::ChangeKind::RootGone:
            p.watch = Watch::RootMissing;
            Changed(p, now);
            return;
        default:
            break;
    }
    if (!p.changes.Matters(c.folder, c.name, c.isFolder)) {
        return;
    }
    // The next scan reads the folder again, whoever changed it.
    const std::string relative = p.changes.Relative(c.folder);
    p.seen.Note(relative == protocol::kRootFolderName ? std::string() : relative, c.name,
                c.isFolder && c.kind == TreeWatcher::ChangeKind::Written && c.arrived);
    if (p.inCycle && p.changes.IsOwn(c.folder, c.name, c.isFolder)) {
        return;
    }
    Changed(p, now);
}

void ChangeTrigger::Changed(Project& p, std::int64_t now) {
    if (p.inCycle) {
        p.changedInCycle = true;
    } else {
        p.deadline = now + settings_.quietMs;
    }
}

void ChangeTrigger::TimerOnly(Project& p, const std::string& why) {
    if (p.watch == Watch::TimerOnly) {
        return;
    }
    p.watch = Watch::TimerOnly;
    log_.Warning("project '" + p.name + "': " + why + ", it synchronises by the timer alone");
}

int ChangeTrigger::NextTimeout(std::int64_t now) const {
    std::optional<std::int64_t> next;
    for (const Project& p : projects_) {
        if (p.deadline && !p.inCycle) {
            next = next ? std::min(*next, *p.deadline) : *p.deadline;
        }
    }
    if (!next) {
        return -1;
    }
    return static_cast<int>(std::clamp<std::int64_t>(*next - now, 0, 60000));
}

}  // namespace quillbox::client
