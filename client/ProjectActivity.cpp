#include "client/ProjectActivity.h"

#include "client/live/ChangeTrigger.h"
#include "platform/FileSystem.h"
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
                                 ChangeTrigger* trigger)
    : name_(project.projectName),
      root_(project.rootPath),
      index_(index),
      log_(std::move(log)),
      clock_(clock),
      progress_(std::move(progress)),
      trigger_(trigger),
      file_(std::move(statusPath), clock) {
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
}

void ProjectActivity::Started() {
    platform::MutexLock lock(mutex_);
    if (auto before = StatusFile::Read(file_.Path()); before && before->project == name_) {
        status_.lastStart = before->lastStart;
        status_.lastEnd = before->lastEnd;
        status_.lastOutcome = before->lastOutcome;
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
    status_.file.clear();
    status_.bytesDone = status_.bytesTotal = 0;
    Save(true);
}

void ProjectActivity::CycleStarted() {
    if (trigger_ != nullptr) {
        trigger_->CycleStarted(index_);
    }
    platform::MutexLock lock(mutex_);
    status_.cycleStart = Now();
    status_.counts = {};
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

void ProjectActivity::StepStarted(const SyncAction& a) {
    // Before the step touches the disk, so that none of its changes passes for the user's.
    if (trigger_ != nullptr && WritesLocally(a.step)) {
        trigger_->OwnStep(index_, a.folder, a.file);
    }
    if (!IsTransfer(a.step)) {
        return;
    }
    platform::MutexLock lock(mutex_);
    uploading_ = a.step == SyncStep::Upload;
    progressShown_ = false;
    status_.file = Pair(a);
    status_.bytesDone = 0;
    status_.bytesTotal = 0;
    if (uploading_) {
        const std::int64_t length =
            platform::fs::Length(protocol::ProjectFilePath(root_, a.folder, a.file));
        status_.bytesTotal = length > 0 ? static_cast<std::uint64_t>(length) : 0;
    }
    meter_.Begin(clock_.MonotonicMs());
    Save(true);
}

void ProjectActivity::StepEnded(const SyncAction& a, bool success) {
    bool endLine = false;
    std::string text;
    {
        platform::MutexLock lock(mutex_);
        if (a.step == SyncStep::DeleteLocally || (a.step == SyncStep::DeleteOnServer && success)) {
            ++status_.counts.deleted;
            Save(false);
            return;
        }
        if (!IsTransfer(a.step)) {
            return;
        }
        std::uint64_t size = status_.bytesTotal;
        if (!uploading_) {
            const std::int64_t length =
                platform::fs::Length(protocol::ProjectFilePath(root_, a.folder, a.file));
            size = length > 0 ? static_cast<std::uint64_t>(length) : 0;
        }
        if (success) {
            ++(uploading_ ? status_.counts.sent : status_.counts.received);
            text = "project '" + name_ + "': " + (uploading_ ? "sent" : "received") + " file " +
                   Pair(a) + " (" + FormatSize(size) + ")";
        }
        endLine = progressShown_;
        progressShown_ = false;
        status_.file.clear();
        status_.bytesDone = status_.bytesTotal = 0;
        Save(true);
    }
    if (endLine && progress_) {
        progress_(ProgressNotice{});
    }
    if (!text.empty()) {
        log_.Info(text);
    }
}

void ProjectActivity::TransferProgress(std::uint64_t done, std::uint64_t total) {
    ProgressNotice notice;
    {
        platform::MutexLock lock(mutex_);
        if (status_.file.empty()) {
            return;
        }
        status_.bytesDone = done;
        status_.bytesTotal = total;
        Save(false);
        if (total < TransferMeter::kLargeFile || !progress_) {
            return;
        }
        const std::int64_t now = clock_.MonotonicMs();
        const TransferMeter::Tick tick = meter_.Next(now);
        if (!tick.live) {
            return;
        }
        notice.text = "project '" + name_ + "': " + (uploading_ ? "sending " : "receiving ") +
                      status_.file + ", " + meter_.Figures(done, total, now);
        notice.logLine = tick.log;
        progressShown_ = true;
    }
    progress_(std::move(notice));
}

void ProjectActivity::CycleEnded(bool success) {
    {
        platform::MutexLock lock(mutex_);
        status_.lastStart = status_.cycleStart;
        status_.lastEnd = Now();
        status_.lastOutcome = success ? "succeeded" : "failed";
        status_.lastCounts = status_.counts;
        status_.cycleStart.clear();
        status_.counts = {};
        status_.file.clear();
        status_.bytesDone = status_.bytesTotal = 0;
        status_.state = ProjectState::Idle;
        Save(true);
    }
    if (trigger_ != nullptr) {
        trigger_->CycleEnded(index_);
    }
}

ProjectStatus ProjectActivity::Status() const {
    platform::MutexLock lock(mutex_);
    return status_;
}

}  // namespace quillbox::client
