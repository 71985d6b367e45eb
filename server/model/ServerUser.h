// A user of a project, as read from the configuration, plus the run-time flags that connection
// and project threads share. Owned by its ServerProject; never moved once the list is built.
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "platform/Mutex.h"

namespace quillbox::server {

class ServerUser {
  public:
    std::string userName;
    std::string fullName;
    std::string email;
    std::string userElementName;     // "User%d", to find the Password element again
    std::string projectElementName;  // "Project%d" of the owning project
    std::vector<std::string> groupNames;

    // Set by the project scan when this user's scan result differs from the previous one.
    std::atomic<bool> scanResultChanged{false};
    // The same for the result in UTF-8 names (Utf8ScanResultPath).
    std::atomic<bool> utf8ScanResultChanged{false};

    // The hash as stored in the configuration. Connection threads read it while the core thread
    // stores a changed password.
    std::string PasswordHash() const EXCLUDES(passwordLock_) {
        platform::MutexLock lock(passwordLock_);
        return passwordHash_;
    }
    void SetPasswordHash(std::string hash) EXCLUDES(passwordLock_) {
        platform::MutexLock lock(passwordLock_);
        passwordHash_ = std::move(hash);
    }

  private:
    mutable platform::Mutex passwordLock_;
    std::string passwordHash_ GUARDED_BY(passwordLock_);
};

}  // namespace quillbox::server
