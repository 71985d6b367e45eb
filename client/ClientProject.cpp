#include "client/ClientProject.h"

#include "protocol/ClientSession.h"

namespace quillbox::client {

std::string ClientProject::Password() const {
    platform::MutexLock lock(mutex_);
    return password_;
}

void ClientProject::SetPassword(std::string password) {
    platform::MutexLock lock(mutex_);
    password_ = std::move(password);
}

void ClientProject::RequestPasswordChange(std::string oldPassword, std::string newPassword) {
    platform::MutexLock lock(mutex_);
    pending_ = PasswordChange{std::move(oldPassword), std::move(newPassword)};
}

std::optional<ClientProject::PasswordChange> ClientProject::PendingPasswordChange() const {
    platform::MutexLock lock(mutex_);
    return pending_;
}

void ClientProject::PasswordChangeSent(const PasswordChange& change) {
    platform::MutexLock lock(mutex_);
    sent_ = change;
}

std::optional<ClientProject::PasswordChange> ClientProject::SentPasswordChange() const {
    platform::MutexLock lock(mutex_);
    return sent_;
}

void ClientProject::PasswordChangeAccepted() {
    platform::MutexLock lock(mutex_);
    if (pending_ && pending_ == sent_) {
        pending_.reset();
    }
}

std::shared_ptr<protocol::ClientSession> ClientProject::Session() const {
    platform::MutexLock lock(mutex_);
    return session_;
}

void ClientProject::SetSession(std::shared_ptr<protocol::ClientSession> session) {
    std::shared_ptr<protocol::ClientSession> old;
    {
        platform::MutexLock lock(mutex_);
        old = std::move(session_);
        session_ = std::move(session);
    }
    // old goes here, outside the lock (it may close a connection).
}

}  // namespace quillbox::client
