#include "client/ClientProject.h"

#include "protocol/ClientSession.h"

namespace quillbox::client {

std::string ClientProject::Password() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return password_;
}

void ClientProject::SetPassword(std::string password) {
    std::lock_guard<std::mutex> lock(mutex_);
    password_ = std::move(password);
}

void ClientProject::RequestPasswordChange(std::string oldPassword, std::string newPassword) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = PasswordChange{std::move(oldPassword), std::move(newPassword)};
}

std::optional<ClientProject::PasswordChange> ClientProject::PendingPasswordChange() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_;
}

void ClientProject::PasswordChangeSent(const PasswordChange& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    sent_ = change;
}

std::optional<ClientProject::PasswordChange> ClientProject::SentPasswordChange() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
}

void ClientProject::PasswordChangeAccepted() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending_ && pending_ == sent_) {
        pending_.reset();
    }
}

std::shared_ptr<protocol::ClientSession> ClientProject::Session() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return session_;
}

void ClientProject::SetSession(std::shared_ptr<protocol::ClientSession> session) {
    std::shared_ptr<protocol::ClientSession> old;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        old = std::move(session_);
        session_ = std::move(session);
    }
    // old goes here, outside the lock (it may close a connection).
}

}  // namespace quillbox::client
