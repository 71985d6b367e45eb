// The server's projects in configuration order. Built by the configuration load on the core
// thread; shared read-only (through shared_ptr) with connection and project threads, so an entry
// stays valid for as long as any thread still holds the list.
#pragma once

#include <memory>
#include <vector>

#include "server/model/ServerProject.h"

namespace quillbox::server {

class ProjectList {
  public:
    void Append(std::unique_ptr<ServerProject> project) { projects_.push_back(std::move(project)); }
    int Length() const { return static_cast<int>(projects_.size()); }
    bool Empty() const { return projects_.empty(); }
    ServerProject& At(int i) const { return *projects_[static_cast<std::size_t>(i)]; }

    auto begin() const { return projects_.begin(); }
    auto end() const { return projects_.end(); }

  private:
    std::vector<std::unique_ptr<ServerProject>> projects_;
};

}  // namespace quillbox::server
