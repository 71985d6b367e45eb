#include "client/LaneSession.h"

#include "common/log/LogEntry.h"
#include "protocol/ClientSession.h"
#include "protocol/SessionReporter.h"

namespace quillbox::client {

bool LaneSession::Balloons::First(const std::string& text) {
    platform::MutexLock lock(mutex_);
    return shown_.insert(text).second;
}

// Holds back what the log-in says until it is through, and passes on the rest.
class LaneSession::Reporter : public protocol::SessionReporter {
  public:
    Reporter(std::unique_ptr<protocol::SessionReporter> inner, std::shared_ptr<Balloons> balloons)
        : inner_(std::move(inner)), balloons_(std::move(balloons)) {}

    void LoggedIn() { loggingIn_ = false; }
    // The first Warning or Error of a failed log-in.
    const std::string& Held() const { return held_; }

    void Log(std::int32_t level, const std::string& text) override {
        if (loggingIn_ && level <= kLogWarning) {
            if (held_.empty()) {
                held_ = text;
            }
            return;
        }
        if (inner_) {
            inner_->Log(level, text);
        }
    }
    void Balloon(const std::string& text) override {
        if (!loggingIn_ && inner_ && (!balloons_ || balloons_->First(text))) {
            inner_->Balloon(text);
        }
    }
    void UserActivity(const std::string& text) override {
        if (inner_) {
            inner_->UserActivity(text);
        }
    }
    void RenewSession() override {}
    void PasswordChanged() override {
        if (inner_) {
            inner_->PasswordChanged();
        }
    }
    void FilesReceived(const std::string& text) override {
        if (inner_) {
            inner_->FilesReceived(text);
        }
    }

  private:
    std::unique_ptr<protocol::SessionReporter> inner_;
    std::shared_ptr<Balloons> balloons_;
    bool loggingIn_ = true;
    std::string held_;
};

LaneSession::LaneSession(const protocol::ClientSessionSettings& settings,
                         std::unique_ptr<protocol::SessionReporter> reporter, Login login,
                         std::shared_ptr<Balloons> balloons)
    : login_(std::move(login)) {
    auto own = std::make_unique<Reporter>(std::move(reporter), std::move(balloons));
    reporter_ = own.get();
    session_ = std::make_unique<protocol::ClientSession>(settings, std::move(own));
    remote_ = std::make_unique<SessionSyncRemote>(*session_);
}

LaneSession::~LaneSession() = default;

bool LaneSession::LogIn() {
    if (!session_->ConnectAndLogin(login_.project, login_.user, login_.password,
                                   login_.clientName)) {
        return false;
    }
    reporter_->LoggedIn();
    return true;
}

void LaneSession::LogOut() {
    session_->Logout();
}

bool LaneSession::DownloadFile(const std::string& folder, const std::string& file,
                               std::uint64_t time) {
    return remote_->DownloadFile(folder, file, time);
}

bool LaneSession::UploadFile(const std::string& folder, const std::string& file, std::uint64_t time,
                             std::int64_t length) {
    return remote_->UploadFile(folder, file, time, length);
}

bool LaneSession::DeleteServerFile(const std::string& folder, const std::string& file) {
    return remote_->DeleteServerFile(folder, file);
}

bool LaneSession::ConnectionLost() const {
    return remote_->ConnectionLost();
}

std::string LaneSession::LastFailure() const {
    if (!session_->IsLoggedIn() && !reporter_->Held().empty()) {
        return reporter_->Held();
    }
    return remote_->LastFailure();
}

}  // namespace quillbox::client
