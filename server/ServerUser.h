// A user of a project, as read from the configuration, plus the run-time flags that connection
// and project threads share. Owned by its ServerProject; never moved once the list is built.
#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace quillbox::server {

struct ServerUser {
    std::string userName;
    std::string fullName;
    std::string password;  // hash as stored in the configuration
    std::string email;
    std::string userElementName;     // "User%d", to find the Password element again
    std::string projectElementName;  // "Project%d" of the owning project
    std::vector<std::string> groupNames;

    // Set by the project scan when this user's scan result differs from the previous one.
    std::atomic<bool> scanResultChanged{false};
};

}  // namespace quillbox::server
