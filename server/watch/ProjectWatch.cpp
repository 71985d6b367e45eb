#include "server/watch/ProjectWatch.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/Path.h"

namespace quillbox::server {

namespace {

using platform::TreeWatcher;

// The system's own names that no scan lists (an upload's temporary file, a rights copy under
// way) change nothing the results show; rights files ("~X.xml") do.
bool Matters(const TreeWatcher::Change& c) {
    if (c.isFolder || c.name.empty() || c.name.front() != '~') {
        return true;
    }
    return c.name.ends_with(".xml");
}

}  // namespace

ProjectWatch::ProjectWatch(LogTarget log, std::string projectName, std::string root,
                           Settings settings, platform::Event& ready)
    : log_(std::move(log)),
      projectName_(std::move(projectName)),
      root_(platform::ToNativePath(root)),
      settings_(settings),
      ready_(ready) {
    while (root_.size() > 1 && root_.back() == '/') {
        root_.pop_back();
    }
}

ProjectWatch::~ProjectWatch() {
    Stop();
}

void ProjectWatch::Start() {
    if (thread_.joinable()) {
        return;
    }
    watcher_ = std::make_unique<TreeWatcher>(settings_.watcher);
    thread_ = std::thread([this] { ThreadMain(); });
}

void ProjectWatch::Stop() {
    if (!thread_.joinable()) {
        return;
    }
    {
        platform::MutexLock lock(mutex_);
        stopping_ = true;
    }
    watcher_->Wake();
    thread_.join();
    watcher_.reset();
}

bool ProjectWatch::WaitArmed(int timeoutMs) {
    return armed_.Wait(timeoutMs);
}

TreeChanges ProjectWatch::Take() {
    platform::MutexLock lock(mutex_);
    burstStart_.reset();
    return std::exchange(pending_, TreeChanges());
}

bool ProjectWatch::Watching() const {
    platform::MutexLock lock(mutex_);
    return state_ == State::Watching;
}

void ProjectWatch::SimulateOverflow() {
    if (watcher_) {
        watcher_->SimulateOverflow();
    }
}

std::optional<std::string> ProjectWatch::Relative(const std::string& folder) const {
    if (folder == root_) {
        return std::string();
    }
    if (folder.size() <= root_.size() + 1 || folder.compare(0, root_.size(), root_) != 0 ||
        folder[root_.size()] != '/') {
        return std::nullopt;
    }
    std::string relative = folder.substr(root_.size() + 1);
    std::replace(relative.begin(), relative.end(), '/', '\\');
    return relative;
}

void ProjectWatch::TimerOnly(const std::string& why) {
    if (state_ == State::TimerOnly) {
        return;
    }
    state_ = State::TimerOnly;
    log_.Warning("project '" + projectName_ + "': " + why +
                 ", the project is walked in full at the scan interval");
}

void ProjectWatch::Arm() {
    const TreeWatcher::AddResult result = watcher_->AddTree(0, root_);
    platform::MutexLock lock(mutex_);
    const bool first = state_ == State::Pending;
    switch (result) {
        case TreeWatcher::AddResult::Ok:
            state_ = State::Watching;
            // A walk that started before the watch may have missed what changed meanwhile.
            if (!first) {
                pending_.NoteEverything();
                ready_.Set();
            }
            break;
        case TreeWatcher::AddResult::Missing:
            state_ = State::RootMissing;  // the scan reports it; watched once it is back
            break;
        case TreeWatcher::AddResult::LimitReached:
            TimerOnly("the system's limit of watched folders is reached, changes are not watched");
            break;
        case TreeWatcher::AddResult::Failed:
            TimerOnly("its root folder cannot be watched for changes");
            break;
    }
}

void ProjectWatch::Apply(const TreeWatcher::Change& c) {
    switch (c.kind) {
        case TreeWatcher::ChangeKind::Overflow:
            log_.Warning("project '" + projectName_ +
                         "': more changes came at once than could be watched, the project is "
                         "walked in full");
            pending_.NoteEverything();
            return;
        case TreeWatcher::ChangeKind::LimitReached:
            TimerOnly(
                "the system's limit of watched folders is reached, changes are no longer "
                "watched");
            pending_.NoteEverything();  // the new folder's changes may be missed already
            return;
        case TreeWatcher::ChangeKind::RootGone:
            state_ = State::RootMissing;
            pending_.NoteEverything();
            return;
        default:
            break;
    }
    if (!Matters(c)) {
        return;
    }
    const std::optional<std::string> folder = Relative(c.folder);
    if (!folder) {
        return;
    }
    pending_.Note(*folder, c.name,
                  c.isFolder && c.kind == TreeWatcher::ChangeKind::Written && c.arrived);
}

int ProjectWatch::NextTimeout(std::int64_t now) const {
    int timeout = -1;
    if (burstStart_ && !pending_.Empty()) {
        const std::int64_t due =
            std::min(lastChange_ + settings_.quietMs, *burstStart_ + settings_.maxDelayMs);
        timeout = static_cast<int>(std::clamp<std::int64_t>(due - now, 0, 60000));
    }
    if (state_ == State::RootMissing && (timeout < 0 || timeout > settings_.rearmMs)) {
        timeout = settings_.rearmMs;
    }
    return timeout;
}

void ProjectWatch::ThreadMain() {
    if (!watcher_->IsOpen()) {
        {
            platform::MutexLock lock(mutex_);
            TimerOnly("changes cannot be watched (" + watcher_->OpenError() + ")");
        }
        armed_.Set();
        return;
    }
    Arm();
    armed_.Set();
    std::vector<TreeWatcher::Change> changes;
    for (;;) {
        int timeout = -1;
        bool rearm = false;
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
        {
            platform::MutexLock lock(mutex_);
            if (stopping_) {
                return;
            }
            const bool wasEmpty = pending_.Empty();
            for (const TreeWatcher::Change& c : changes) {
                Apply(c);
            }
            if (!pending_.Empty()) {
                if (wasEmpty || !burstStart_) {
                    burstStart_ = now;
                }
                if (!changes.empty()) {
                    lastChange_ = now;
                }
                if (pending_.Everything() || now >= lastChange_ + settings_.quietMs ||
                    now >= *burstStart_ + settings_.maxDelayMs) {
                    burstStart_.reset();
                    ready_.Set();
                }
            }
            rearm = state_ == State::RootMissing;
        }
        if (rearm) {
            Arm();
        }
    }
}

}  // namespace quillbox::server
