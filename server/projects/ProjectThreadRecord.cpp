#include "server/projects/ProjectThreadRecord.h"

#include <array>
#include <optional>

#include "platform/FileSystem.h"
#include "platform/Memory.h"
#include "protocol/wire/TransferNames.h"
#include "server/model/ProjectScanner.h"
#include "server/model/ScanResultFiles.h"
#include "server/rights/ScanRights.h"
#include "server/scan/ScanProject.h"
#include "server/scan/TreeChanges.h"
#include "server/scan/UpdateChangedFolders.h"

namespace quillbox::server {

// Everything the thread uses, owned jointly by the record and the thread.
struct ProjectThreadRecord::Shared {
    LogTarget log;
    std::shared_ptr<ProjectRuntime> runtime;
    ServerPaths folders;
    std::function<void(bool)> onRequest;
    ScanPublishedObserver onPublished;
    platform::Event stopRequest{platform::Event::ResetMode::Automatic};
    platform::Event stopAnswer{platform::Event::ResetMode::Automatic};
    platform::Event scanRequest{platform::Event::ResetMode::Automatic};
    platform::Event rightsRequest{platform::Event::ResetMode::Automatic};
    platform::Event updateRequest{platform::Event::ResetMode::Automatic};
    platform::Event changesReady{platform::Event::ResetMode::Automatic};
    bool watchTree = true;
    ProjectWatchSettings watchSettings;
    platform::Mutex watchLock;
    ProjectWatch* watch GUARDED_BY(watchLock) = nullptr;  // while the thread runs
    // Set with the stop request, so that a scan under way ends early and writes no results.
    std::atomic<bool> cancel{false};
};

namespace {

std::string JoinNames(const std::vector<std::string>& names) {
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        list = i == 0 ? names[i] : list + ", " + names[i];
    }
    return list;
}

}  // namespace

ProjectThreadRecord::ProjectThreadRecord(ProjectThreadOptions options)
    : options_(std::move(options)) {}

ProjectThreadRecord::~ProjectThreadRecord() {
    Stop();
}

std::shared_ptr<ProjectRuntime> ProjectThreadRecord::Runtime() const {
    return shared_ ? shared_->runtime : nullptr;
}

bool ProjectThreadRecord::Start(LogTarget log, std::shared_ptr<ProjectRuntime> runtime,
                                bool deleteEmptyFolders) {
    if (!log.IsValid() || shared_) {
        return false;
    }
    if (!runtime) {
        log.Error("Project data is not available, Handler cannot start!");
        return false;
    }
    ServerProject& project = runtime->Project();
    project.deleteEmptyFolders = deleteEmptyFolders;

    std::vector<std::string> groups;
    for (const auto& group : project.groups) {
        groups.push_back(group->name);
    }
    log.Info("Starting project '" + project.name + "'; Rootpath: " + project.rootPath);
    log.Info("\tGroups: " + JoinNames(groups));
    for (const auto& user : project.users) {
        log.Info("\tUser: " + user->fullName + ", Nick: " + user->userName +
                 ", Email:" + user->email);
        log.Info("\t\tUser belongs to groups: " + JoinNames(user->groupNames));
    }

    shared_ = std::make_shared<Shared>();
    shared_->log = std::move(log);
    shared_->runtime = std::move(runtime);
    shared_->folders = options_.folders;
    shared_->onRequest = options_.onRequest;
    shared_->onPublished = options_.onPublished;
    shared_->watchTree = options_.watchTree;
    shared_->watchSettings = options_.watch;
    thread_ = std::thread(&ProjectThreadRecord::ThreadMain, shared_);
    return true;
}

void ProjectThreadRecord::RequestScan() {
    if (shared_) {
        shared_->scanRequest.Set();
    }
}

void ProjectThreadRecord::RequestUpdate() {
    if (shared_) {
        shared_->updateRequest.Set();
    }
}

void ProjectThreadRecord::SimulateWatchOverflow() {
    if (shared_) {
        platform::MutexLock lock(shared_->watchLock);
        if (shared_->watch != nullptr) {
            shared_->watch->SimulateOverflow();
        }
    }
}

void ProjectThreadRecord::RequestRightsScan() {
    if (shared_) {
        shared_->rightsRequest.Set();
    }
}

bool ProjectThreadRecord::Stop() {
    if (!shared_) {
        return true;
    }
    shared_->cancel = true;
    shared_->stopRequest.Set();
    const bool answered = shared_->stopAnswer.Wait(options_.stopTimeoutMs);
    if (answered) {
        thread_.join();
    } else {
        // It keeps its own share of everything it uses and ends on its own.
        thread_.detach();
    }
    const std::shared_ptr<Shared> shared = std::move(shared_);
    const std::string name = shared->runtime->Project().name;
    RemoveTemporaryFiles(shared->runtime->Project());
    const LogTarget log = shared->log;
    log.Info("project '" + name + "' destroyed");
    return answered;
}

void ProjectThreadRecord::RemoveTemporaryFiles(const ServerProject& project) const {
    platform::fs::Delete(options_.folders.TransferLeftover());
    for (const auto& user : project.users) {
        for (int slot = 0; slot < options_.slotCount; ++slot) {
            platform::fs::Delete(
                ConnectionArchivePath(options_.folders, project.name, user->userName, slot));
        }
    }
}

namespace {

// The rights scan and the full walk, with the request's log lines.
void FullScan(ProjectScanner& scanner, const LogTarget& log, const std::string& name) {
    ScanRights(scanner);
    if (ScanProject(scanner)) {
        log.Info("project '" + name + "' scan successful");
    } else {
        log.Warning("project '" + name + "' scan failed!");
    }
}

}  // namespace

void ProjectThreadRecord::ThreadMain(std::shared_ptr<Shared> shared) {
    const LogTarget& log = shared->log;
    const ServerProject& project = shared->runtime->Project();
    const std::string name = project.name;
    ProjectScanner scanner(log, shared->runtime, shared->folders, &shared->cancel);
    scanner.onPublished = shared->onPublished;
    log.Info("Project thread starting project '" + name + "'");
    std::optional<ProjectWatch> watch;
    if (shared->watchTree) {
        watch.emplace(log, name, project.rootPath, shared->watchSettings, shared->changesReady);
        watch->Start();
        platform::MutexLock lock(shared->watchLock);
        shared->watch = &*watch;
    }
    // What changed since the results were published last: the watcher's and the uploads'.
    auto takeChanges = [&] {
        TreeChanges changes = watch ? watch->Take() : TreeChanges();
        for (const std::string& folder : shared->runtime->TakeChangedFolders()) {
            changes.NoteFolder(folder == protocol::kRootFolderName ? std::string() : folder);
        }
        return changes;
    };
    const std::array<platform::Event*, 5> events = {&shared->stopRequest, &shared->scanRequest,
                                                    &shared->rightsRequest, &shared->updateRequest,
                                                    &shared->changesReady};
    for (;;) {
        const int which = platform::WaitAny(events, -1);
        if (which == 0) {
            {
                platform::MutexLock lock(shared->watchLock);
                shared->watch = nullptr;
            }
            watch.reset();
            log.Info("Project thread terminating at project '" + name + "'");
            shared->stopAnswer.Set();
            return;
        }
        if (which == 1) {
            log.Info("project '" + name + "' starts scanning project");
            if (shared->onRequest) {
                shared->onRequest(true);
            }
            // The walk misses nothing that changes once the tree is watched.
            if (watch) {
                watch->WaitArmed(60000);
            }
            takeChanges();
            FullScan(scanner, log, name);
            // The scan's listing of the whole tree is freed; its pages go back until the next.
            platform::ReleaseFreeMemory();
        } else if (which == 2) {
            log.Info("project '" + name + "' scanning user rights");
            if (shared->onRequest) {
                shared->onRequest(false);
            }
            ScanRights(scanner);
        } else if (which == 3 || which == 4) {
            const bool requested = which == 3;
            if (requested) {
                log.Info("project '" + name + "' starts scanning project");
                if (shared->onRequest) {
                    shared->onRequest(true);
                }
                shared->runtime->Project().filesChanged = false;
            }
            const TreeChanges changes = takeChanges();
            if (UpdateChangedFolders(scanner, changes) == UpdateOutcome::NeedsWalk) {
                if (!requested) {
                    log.Info("project '" + name + "' starts scanning project");
                }
                takeChanges();
                FullScan(scanner, log, name);
                platform::ReleaseFreeMemory();
            } else if (requested) {
                log.Info("project '" + name + "' scan successful");
            }
        }
    }
}

}  // namespace quillbox::server
