// Follows one project's cycles for those who show them: its status file (written at the start
// and end of a cycle and of its parts, and a few times a second at most while the steps run), an
// Info line per transferred file and progress for large ones, and the change trigger's view of
// what the cycle writes itself. Made on the core thread before the project's worker starts; the
// observer calls come from the worker's thread and the steps' from the lanes that carry them;
// Started and Stopped from the core thread while no cycle runs. The trigger, when given, must
// outlive it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "client/ClientProject.h"
#include "client/CycleObserver.h"
#include "client/live/TransferMeter.h"
#include "client/status/ProjectStatus.h"
#include "client/status/RecentActivity.h"
#include "client/status/StatusFile.h"
#include "common/log/LogEntry.h"
#include "platform/Clock.h"
#include "platform/Mutex.h"

namespace quillbox::client {

class ChangeTrigger;

// A progress line for the front end; an empty text ends the line of the transfer.
struct ProgressNotice {
    std::string text;
    bool logLine = false;  // due as a line of the log too (where no updating line is shown)
};

class ProjectActivity : public CycleObserver {
  public:
    using ProgressSink = std::function<void(ProgressNotice)>;

    // activityPath: where the recent activity is kept (RecentActivity); empty: nowhere.
    ProjectActivity(const ClientProject& project, int index, std::string statusPath, LogTarget log,
                    const platform::Clock& clock, ProgressSink progress = {},
                    ChangeTrigger* trigger = nullptr, std::string activityPath = {});

    // Idle with this process's id, keeping the last cycle of an earlier run.
    void Started();
    void Stopped();

    void CycleStarted() override;
    void PartStarted(CyclePart part) override;
    void StepStarted(const SyncAction& action) override;
    void StepEnded(const SyncAction& action, bool success) override;
    void TransferProgress(std::string_view folder, std::string_view file, std::uint64_t done,
                          std::uint64_t total) override;
    void CycleEnded(bool success) override;
    void CycleFailed(const std::string& reason) override;
    void ConflictMet(const std::string& file, const std::string& path,
                     const std::string& sentence) override;

    ProjectStatus Status() const;
    RecentActivity Recent() const;

  private:
    // A transfer under way. Several run at once when the steps are spread over lanes; the status
    // shows the one that started first, which is the long one when one is long.
    struct Transfer {
        std::string folder;
        std::string file;
        bool upload = false;
        std::uint64_t done = 0;
        std::uint64_t total = 0;  // 0 while unknown
        TransferMeter meter;
        bool progressShown = false;
    };

    void Save(bool force) REQUIRES(mutex_);
    // The status's file and bytes from the first transfer under way.
    void ShowFirstTransfer() REQUIRES(mutex_);
    std::vector<Transfer>::iterator Find(std::string_view folder, std::string_view file)
        REQUIRES(mutex_);
    std::string Now() const;
    void Remember(ActivityKind kind, const SyncAction& a) REQUIRES(mutex_);

    std::string name_;
    std::string root_;
    int index_;
    LogTarget log_;
    const platform::Clock& clock_;
    ProgressSink progress_;
    ChangeTrigger* trigger_;

    mutable platform::Mutex mutex_;
    StatusFile file_ GUARDED_BY(mutex_);
    ProjectStatus status_ GUARDED_BY(mutex_);
    std::vector<Transfer> transfers_ GUARDED_BY(mutex_);
    std::string activityPath_;
    RecentActivity recent_ GUARDED_BY(mutex_);
    bool recentChanged_ GUARDED_BY(mutex_) = false;
};

}  // namespace quillbox::client
