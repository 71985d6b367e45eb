// A project with its groups and users, as read from the configuration, plus run-time members.
// Built on the core thread before any other thread starts; afterwards other threads only read it,
// except the run-time members, which are atomic. Owned by the ProjectList.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "server/model/ServerGroup.h"
#include "server/model/ServerUser.h"

namespace quillbox::server {

struct ServerProject {
    std::string name;
    std::string rootPath;
    std::vector<std::unique_ptr<ServerGroup>> groups;
    std::vector<std::unique_ptr<ServerUser>> users;
    bool userPrivileges = false;
    std::string elementName;  // "Project%d"

    // Run-time: a user changed files during a connection (uploads, deletions).
    std::atomic<bool> filesChanged{false};
    // Run-time: copy of DeleteEmptyFolders handed over when the project thread starts.
    bool deleteEmptyFolders = false;

    int GroupCount() const { return static_cast<int>(groups.size()); }
    int UserCount() const { return static_cast<int>(users.size()); }
};

}  // namespace quillbox::server
