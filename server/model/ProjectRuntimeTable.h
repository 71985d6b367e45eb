// One ProjectRuntime per project of a loaded project list, in list order. Built by the core
// thread after the configuration load; afterwards read-only, so any thread may look entries up.
// The table keeps the list alive; the returned runtimes are shared with the caller.
#pragma once

#include <memory>
#include <vector>

#include "server/model/ProjectRuntime.h"

namespace quillbox::server {

class ProjectRuntimeTable {
  public:
    explicit ProjectRuntimeTable(std::shared_ptr<ProjectList> projects);

    const std::shared_ptr<ProjectList>& Projects() const { return projects_; }
    int Length() const { return static_cast<int>(runtimes_.size()); }
    const std::shared_ptr<ProjectRuntime>& At(int i) const {
        return runtimes_[static_cast<std::size_t>(i)];
    }
    // The runtime of an entry of the list; nullptr for a project of another list.
    std::shared_ptr<ProjectRuntime> Find(const ServerProject& project) const;

  private:
    std::shared_ptr<ProjectList> projects_;
    std::vector<std::shared_ptr<ProjectRuntime>> runtimes_;
};

}  // namespace quillbox::server
