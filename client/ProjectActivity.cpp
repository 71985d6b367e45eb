#include "client/ProjectActivity.h"

#include <algorithm>

#include "client/live/ChangeTrigger.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "protocol/wire/TransferNames.h"

namespace quillbox::client {
namespace {

bool IsTransfer(SyncStep step) {
    return step == SyncStep::Download || step == SyncStep::DownloadNew || step == SyncStep::Upload;
}

bool WritesLocally(SyncStep step) {
    return step == SyncStep::Download || step == SyncStep::DownloadNew ||
           step == SyncStep::DeleteLocally;
}

std::string Pair(const SyncAction& a) {
    std::string out(a.folder);
    out += '\\';
    out += a.file;
    return out;
}

}  // namespace

ProjectActivity::ProjectActivity(const ClientProject& project, int index, std::string statusPath,
                                 LogTarget log, const platform::Clock& clock, ProgressSink progress,
                                 ChangeTrigger* trigger, std::string activityPath)
    : name_(project.projectName),
      root_(project.rootPath),
      index_(index),
      log_(std::move(log)),
      clock_(clock),
      progress_(std::move(progress)),
      trigger_(trigger),
      file_(std::move(statusPath), clock),
      activityPath_(std::move(activityPath)) {
    status_.project = name_;
}

std::string ProjectActivity::Now() const {
    return StatusTime(clock_.Now());
}

void ProjectActivity::Save(bool force) {
    if (!force && !file_.Due()) {
        return;
    }
    status_.updated = Now();
    file_.Write(status_);
    if (recentChanged_ && !activityPath_.empty()) {
        recent_.Write(activityPath_);
        recentChanged_ = false;
    }
}

void ProjectActivity::Remember(ActivityKind kind, const SyncAction& a) {
    ActivityEntry e;
    e.time = Now();
    e.kind = kind;
    e.file = Pair(a);
    const std::string path = protocol::ProjectFilePath(root_, a.folder, a.file);
    // The working folder is asked for only when the root is relative to it.
    e.path = platform::AbsoluteFrom(!path.empty() && platform::IsSeparator(path.front())
                                        ? std::string()
                                        : platform::CurrentDirectory(),
                                    path);
    recent_.Add(std::move(e));
    recentChanged_ = true;
}

void ProjectActivity::Started() {
    platform::MutexLock lock(mutex_);
    if (!activityPath_.empty()) {
        // Numbered on from the earlier run's entries, so a reader sees only what is new.
        recent_ = RecentActivity::Read(activityPath_);
    }
    if (auto before = StatusFile::Read(file_.Path()); before && before->project == name_) {
        status_.lastStart = before->lastStart;
        status_.lastEnd = before->lastEnd;
        status_.lastOutcome = before->lastOutcome;
        status_.lastFailure = before->lastFailure;
        status_.lastFailureAt = before->lastFailureAt;
        status_.unreachable = before->unreachable;
        status_.lastCounts = before->lastCounts;
    }
    status_.pid = platform::CurrentProcessId();
    status_.state = ProjectState::Idle;
    Save(true);
}

void ProjectActivity::Stopped() {
    platform::MutexLock lock(mutex_);
    status_.state = ProjectState::Stopped;
    status_.cycleStart.clear();
    status_.counts = {};
    transfers_.clear();
    ShowFirstTransfer();
    Save(true);
}

void ProjectActivity::CycleStarted() {
    if (trigger_ != nullptr) {
        trigger_->CycleStarted(index_);
    }
    platform::MutexLock lock(mutex_);
    status_.cycleStart = Now();
    status_.counts = {};
    transfers_.clear();
    ShowFirstTransfer();
    status_.state = ProjectState::Scanning;
    Save(true);
}

void ProjectActivity::PartStarted(CyclePart part) {
    platform::MutexLock lock(mutex_);
    switch (part) {
        case CyclePart::Scanning:
            status_.state = ProjectState::Scanning;
            break;
        case CyclePart::Waiting:
            status_.state = ProjectState::Waiting;
            break;
        case CyclePart::Transferring:
            status_.state = ProjectState::Transferring;
            break;
    }
    Save(true);
}

void ProjectActivity::ShowFirstTransfer() {
    if (transfers_.empty()) {
        status_.file.clear();
        status_.bytesDone = status_.bytesTotal = 0;
        return;
    }
    const Transfer& t = transfers_.front();
    status_.file = t.folder + '\\' + t.file;
    status_.bytesDone = t.done;
    status_.bytesTotal = t.total;
}

std::vector<ProjectActivity::Transfer>::iterator ProjectActivity::Find(std::string_view folder,
                                                                       std::string_view file) {
    return std::find_if(transfers_.begin(), transfers_.end(),
                        [&](const Transfer& t) { return t.file == file && t.folder == folder; });
}

void ProjectActivity::StepStarted(const SyncAction& a) {
    // Before the step touches the disk, so that none of its changes passes for the user's.
    if (trigger_ != nullptr && WritesLocally(a.step)) {
        trigger_->OwnStep(index_, a.folder, a.file);
    }
    if (!IsTransfer(a.step)) {
        return;
    }
    Transfer t;
    t.folder = a.folder;
    t.file = a.file;
    t.upload = a.step == SyncStep::Upload;
    if (t.upload) {
        const std::int64_t length =
            platform::fs::Length(protocol::ProjectFilePath(root_, a.folder, a.file));
        t.total = length > 0 ? static_cast<std::uint64_t>(length) : 0;
    }
    t.meter.Begin(clock_.MonotonicMs());
    platform::MutexLock lock(mutex_);
    transfers_.push_back(std::move(t));
    ShowFirstTransfer();
    // Files follow each other faster than anybody reads: the file shows them a few times a
    // second, and the status in memory at every step.
    Save(false);
}

void ProjectActivity::StepEnded(const SyncAction& a, bool success) {
    bool endLine = false;
    std::string text;
    // What arrived is its whole told size; otherwise it is looked at before the lock, which the
    // other lanes' steps take too.
    std::int64_t arrived = -1;
    if (IsTransfer(a.step) && a.step != SyncStep::Upload) {
        {
            platform::MutexLock lock(mutex_);
            const auto it = Find(a.folder, a.file);
            if (it != transfers_.end() && it->total > 0 && it->done == it->total) {
                arrived = static_cast<std::int64_t>(it->total);
            }
        }
        if (arrived < 0) {
            arrived = platform::fs::Length(protocol::ProjectFilePath(root_, a.folder, a.file));
        }
    }
    {
        platform::MutexLock lock(mutex_);
        if (a.step == SyncStep::DeleteLocally || (a.step == SyncStep::DeleteOnServer && success)) {
            ++status_.counts.deleted;
            if (success) {
                Remember(a.step == SyncStep::DeleteLocally ? ActivityKind::DeletedHere
                                                           : ActivityKind::DeletedOnServer,
                         a);
            }
            Save(false);
            return;
        }
        if (!IsTransfer(a.step)) {
            return;
        }
        const auto it = Find(a.folder, a.file);
        const bool upload = it != transfers_.end() ? it->upload : a.step == SyncStep::Upload;
        std::uint64_t size = it != transfers_.end() ? it->total : 0;
        if (!upload) {
            size = arrived > 0 ? static_cast<std::uint64_t>(arrived) : 0;
        }
        if (success) {
            ++(upload ? status_.counts.sent : status_.counts.received);
            Remember(upload ? ActivityKind::Sent : ActivityKind::Received, a);
            text = "project '" + name_ + "': " + (upload ? "sent" : "received") + " file " +
                   Pair(a) + " (" + FormatSize(size) + ")";
        }
        if (it != transfers_.end()) {
            endLine = it->progressShown;
            transfers_.erase(it);
        }
        ShowFirstTransfer();
        Save(false);
    }
    if (endLine && progress_) {
        progress_(ProgressNotice{});
    }
    if (!text.empty()) {
        log_.Info(text);
    }
}

void ProjectActivity::TransferProgress(std::string_view folder, std::string_view file,
                                       std::uint64_t done, std::uint64_t total) {
    ProgressNotice notice;
    {
        platform::MutexLock lock(mutex_);
        const auto it = Find(folder, file);
        if (it == transfers_.end()) {
            return;  // no step of this cycle is under way for it
        }
        it->done = done;
        it->total = total;
        if (it != transfers_.begin()) {
            return;  // shown once the ones before it are done
        }
        ShowFirstTransfer();
        Save(false);
        if (total < TransferMeter::kLargeFile || !progress_) {
            return;
        }
        const std::int64_t now = clock_.MonotonicMs();
        const TransferMeter::Tick tick = it->meter.Next(now);
        if (!tick.live) {
            return;
        }
        notice.text = "project '" + name_ + "': " + (it->upload ? "sending " : "receiving ") +
                      status_.file + ", " + it->meter.Figures(done, total, now);
        notice.logLine = tick.log;
        it->progressShown = true;
    }
    progress_(std::move(notice));
}

void ProjectActivity::CycleFailed(const std::string& reason) {
    platform::MutexLock lock(mutex_);
    status_.lastFailure = reason;
    status_.lastFailureAt = Now();
    status_.unreachable = ServerUnreachable(reason);
}

void ProjectActivity::CycleEnded(bool success) {
    {
        platform::MutexLock lock(mutex_);
        status_.lastStart = status_.cycleStart;
        status_.lastEnd = Now();
        status_.lastOutcome = success ? "succeeded" : "failed";
        if (success) {
            status_.unreachable = false;
        }
        status_.lastCounts = status_.counts;
        status_.cycleStart.clear();
        status_.counts = {};
        transfers_.clear();
        ShowFirstTransfer();
        status_.state = ProjectState::Idle;
        Save(true);
    }
    if (trigger_ != nullptr) {
        trigger_->CycleEnded(index_);
    }
}

void ProjectActivity::ConflictMet(const std::string& file, const std::string& path,
                                  const std::string& sentence) {
    platform::MutexLock lock(mutex_);
    ActivityEntry e;
    e.time = Now();
    e.kind = ActivityKind::Conflict;
    e.file = file;
    e.path = path;
    e.note = sentence;
    recent_.Add(std::move(e));
    recentChanged_ = true;
    // The window balloons it: at once, not at the next write of the steps.
    Save(true);
}

RecentActivity ProjectActivity::Recent() const {
    platform::MutexLock lock(mutex_);
    return recent_;
}

ProjectStatus ProjectActivity::Status() const {
    platform::MutexLock lock(mutex_);
    return status_;
}

}  // namespace quillbox::client
