#include "server/model/ProjectRuntime.h"

#include <utility>

namespace quillbox::server {

ProjectRuntime::ProjectRuntime(std::shared_ptr<ProjectList> projects, ServerProject& project)
    : projects_(std::move(projects)), project_(project) {
    scanResultLocks_.reserve(project_.users.size());
    for (std::size_t i = 0; i < project_.users.size(); ++i) {
        scanResultLocks_.push_back(std::make_unique<platform::Mutex>());
    }
}

// Which lock is held depends on the user, so the compiler cannot follow it; the hold is scoped.
ProjectRuntime::ScanResultHold::ScanResultHold(ProjectRuntime& runtime,
                                               std::size_t userIndex) NO_THREAD_SAFETY_ANALYSIS
    : mutex_(runtime.scanResultLocks_.at(userIndex).get()) {
    mutex_->Lock();
}

ProjectRuntime::ScanResultHold::ScanResultHold(ProjectRuntime* runtime,
                                               const ServerUser& user) NO_THREAD_SAFETY_ANALYSIS {
    if (runtime == nullptr) {
        return;
    }
    const auto& users = runtime->project_.users;
    for (std::size_t i = 0; i < users.size(); ++i) {
        if (users[i].get() == &user) {
            mutex_ = runtime->scanResultLocks_[i].get();
            mutex_->Lock();
            return;
        }
    }
}

ProjectRuntime::ScanResultHold::~ScanResultHold() NO_THREAD_SAFETY_ANALYSIS {
    if (mutex_ != nullptr) {
        mutex_->Unlock();
    }
}

void ProjectRuntime::NoteChangedFolder(const std::string& folder) {
    platform::MutexLock lock(changedLock_);
    changedFolders_.insert(folder);
}

std::set<std::string> ProjectRuntime::TakeChangedFolders() {
    platform::MutexLock lock(changedLock_);
    return std::exchange(changedFolders_, {});
}

}  // namespace quillbox::server
