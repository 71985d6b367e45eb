// One configured project: what was read from the configuration, plus the state the core thread
// and the project's worker share. The fields above the lock are written while the
// configuration is read and before the worker starts, and only read afterwards; the lock
// guards the password state and the session. The core owns the entries.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Mutex.h"

namespace quillbox::protocol {
class ClientSession;
}

namespace quillbox::client {

class ClientProject {
  public:
    static constexpr std::size_t kMaxFilters = 100;

    std::string clientName;  // copied in when the project is started
    std::string projectName;
    std::string rootPath;
    std::string userName;
    std::string elementName;  // "Project%d" the entry was read from
    std::vector<std::string> folderFilters;
    std::vector<std::string> fileFilters;

    struct PasswordChange {
        std::string oldPassword;
        std::string newPassword;
        bool operator==(const PasswordChange&) const = default;
    };

    explicit ClientProject(std::string password = {}) : password_(std::move(password)) {}
    ClientProject(const ClientProject&) = delete;
    ClientProject& operator=(const ClientProject&) = delete;

    std::string Password() const;
    void SetPassword(std::string password);

    // The change-password dialog's result; a later request replaces one not sent yet.
    void RequestPasswordChange(std::string oldPassword, std::string newPassword);
    std::optional<PasswordChange> PendingPasswordChange() const;
    // The worker notes what it sends before it sends it, so the core stores the password the
    // server accepted even when the user has typed another one meanwhile.
    void PasswordChangeSent(const PasswordChange& change);
    std::optional<PasswordChange> SentPasswordChange() const;
    // Clears the pending change, unless the user has asked for another one since it was sent.
    void PasswordChangeAccepted();

    // The worker holds its own reference for a cycle, so a replacement by the core thread never
    // frees a session that is still finishing its last call.
    std::shared_ptr<protocol::ClientSession> Session() const;
    void SetSession(std::shared_ptr<protocol::ClientSession> session);

  private:
    mutable platform::Mutex mutex_;
    std::string password_ GUARDED_BY(mutex_);
    std::optional<PasswordChange> pending_ GUARDED_BY(mutex_);
    std::optional<PasswordChange> sent_ GUARDED_BY(mutex_);
    std::shared_ptr<protocol::ClientSession> session_ GUARDED_BY(mutex_);
};

}  // namespace quillbox::client
