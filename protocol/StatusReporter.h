// The remote tool's reporting: every text the engine reports becomes the status text shown
// after the action; nothing else is reported. Used by the thread that runs the session.
#pragma once

#include "protocol/SessionReporter.h"

namespace quillbox::protocol {

class StatusReporter : public SessionReporter {
  public:
    void Log(std::int32_t, const std::string& text) override { status_ = text; }
    void Balloon(const std::string&) override {}
    void UserActivity(const std::string&) override {}
    void RenewSession() override {}
    void PasswordChanged() override {}
    void FilesReceived(const std::string&) override {}

    const std::string& Status() const { return status_; }
    void SetStatus(std::string text) { status_ = std::move(text); }

  private:
    std::string status_;
};

}  // namespace quillbox::protocol
