// The client's reporting: log lines and user-activity lines to the log window, balloons and
// session requests posted to the client's core, each naming the session it comes from. Any
// thread may use it (it only posts).
#pragma once

#include "common/log/LogEntry.h"
#include "platform/MessageLoop.h"
#include "protocol/ClientMessages.h"
#include "protocol/SessionReporter.h"

namespace quillbox::protocol {

class ClientReporter : public SessionReporter {
  public:
    ClientReporter(LogTarget log, platform::MessageTarget<ClientNotice> core,
                   SessionOrigin origin = {})
        : log_(std::move(log)), core_(std::move(core)), origin_(origin) {}

    void Log(std::int32_t level, const std::string& text) override;
    void Balloon(const std::string& text) override;
    void UserActivity(const std::string& text) override;
    void RenewSession() override;
    void PasswordChanged() override;
    void FilesReceived(const std::string& text) override;

  private:
    LogTarget log_;
    platform::MessageTarget<ClientNotice> core_;
    SessionOrigin origin_;
};

}  // namespace quillbox::protocol
