// What the server's window lists of the running server: each project with its root, its last
// scan and its size, and the users logged in now. Made on the core thread from the project
// runtimes and the log-in list; plain values for the view.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/model/LoggedInUsers.h"
#include "server/model/ProjectRuntimeTable.h"

namespace quillbox::server {

struct ProjectLine {
    std::string name;
    std::string root;
    std::string lastScan;  // "2024-05-01 12:00:03", or "not yet"
    std::uint64_t size = 0;
    bool operator==(const ProjectLine&) const = default;
};

std::vector<ProjectLine> ProjectLines(const ProjectRuntimeTable* runtimes);

}  // namespace quillbox::server
