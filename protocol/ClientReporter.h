// The client's reporting: log lines and user-activity lines to the log window, balloons and
// session requests posted to the main dialog. Any thread may use it (it only posts).
#pragma once

#include "common/log/LogEntry.h"
#include "platform/MessageLoop.h"
#include "protocol/SessionReporter.h"

namespace quillbox::protocol {

class ClientReporter : public SessionReporter {
  public:
    ClientReporter(LogTarget log, platform::MessageTarget mainDialog)
        : log_(std::move(log)), mainDialog_(std::move(mainDialog)) {}

    void Log(std::int32_t level, const std::string& text) override;
    void Balloon(const std::string& text) override;
    void UserActivity(const std::string& text) override;
    void RenewSession(std::uintptr_t connectionHandle) override;
    void PasswordChanged(std::uintptr_t project) override;
    void FilesReceived(const std::string& text) override;

  private:
    LogTarget log_;
    platform::MessageTarget mainDialog_;
};

}  // namespace quillbox::protocol
