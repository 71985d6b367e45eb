#include "protocol/ClientReporter.h"

#include "protocol/ClientMessages.h"

namespace quillbox::protocol {

void ClientReporter::Log(std::int32_t level, const std::string& text) {
    log_.Log(level, text);
}

void ClientReporter::Balloon(const std::string& text) {
    mainDialog_.PostRecord(WM_ERROR_NOTICE, text);
}

void ClientReporter::UserActivity(const std::string& text) {
    log_.LogUser(text);
}

void ClientReporter::RenewSession(std::uintptr_t connectionHandle) {
    mainDialog_.Post(WM_RENEW_SESSION, connectionHandle);
}

void ClientReporter::PasswordChanged(std::uintptr_t project) {
    mainDialog_.Post(WM_PASSWORD_CHANGED, project);
}

void ClientReporter::FilesReceived(const std::string& text) {
    mainDialog_.PostRecord(WM_FILES_RECEIVED, text);
}

}  // namespace quillbox::protocol
