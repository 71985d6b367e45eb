#include "server/model/ProjectRuntimeTable.h"

namespace quillbox::server {

ProjectRuntimeTable::ProjectRuntimeTable(std::shared_ptr<ProjectList> projects)
    : projects_(std::move(projects)) {
    if (!projects_) {
        projects_ = std::make_shared<ProjectList>();
    }
    for (const auto& project : *projects_) {
        runtimes_.push_back(std::make_shared<ProjectRuntime>(projects_, *project));
    }
}

std::shared_ptr<ProjectRuntime> ProjectRuntimeTable::Find(const ServerProject& project) const {
    for (const auto& runtime : runtimes_) {
        if (&runtime->Project() == &project) {
            return runtime;
        }
    }
    return nullptr;
}

}  // namespace quillbox::server
