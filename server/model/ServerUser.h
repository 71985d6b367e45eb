// A user of a project, as read from the configuration, plus the run-time flags that connection
// and project threads share. Owned by its ServerProject; never moved once the list is built.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace quillbox::server {

struct ServerUser {
    std::string userName;
    std::string fullName;
    // Hash as stored in the configuration. Written directly only while the list is built;
    // afterwards through SetPasswordHash, because connection threads read it while the core
    // thread stores a changed password.
    std::string password;
    std::string email;
    std::string userElementName;     // "User%d", to find the Password element again
    std::string projectElementName;  // "Project%d" of the owning project
    std::vector<std::string> groupNames;

    // Set by the project scan when this user's scan result differs from the previous one.
    std::atomic<bool> scanResultChanged{false};

    std::string PasswordHash() const {
        std::lock_guard<std::mutex> lock(passwordLock);
        return password;
    }
    void SetPasswordHash(std::string hash) {
        std::lock_guard<std::mutex> lock(passwordLock);
        password = std::move(hash);
    }
    mutable std::mutex passwordLock;  // guards password once other threads run
};

}  // namespace quillbox::server
