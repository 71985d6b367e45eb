#include "server/model/ProjectRuntime.h"

namespace quillbox::server {

ProjectRuntime::ProjectRuntime(std::shared_ptr<ProjectList> projects, ServerProject& project)
    : projects_(std::move(projects)), project_(project) {
    scanResultLocks_.reserve(project_.users.size());
    for (std::size_t i = 0; i < project_.users.size(); ++i) {
        scanResultLocks_.push_back(std::make_unique<std::mutex>());
    }
}

std::mutex* ProjectRuntime::ScanResultLock(const ServerUser& user) {
    for (std::size_t i = 0; i < project_.users.size(); ++i) {
        if (project_.users[i].get() == &user) {
            return scanResultLocks_[i].get();
        }
    }
    return nullptr;
}

}  // namespace quillbox::server
