#include "protocol/ClientReporter.h"

namespace quillbox::protocol {

void ClientReporter::Log(std::int32_t level, const std::string& text) {
    log_.Log(level, text);
}

void ClientReporter::Balloon(const std::string& text) {
    core_.Post(ErrorNotice{text});
}

void ClientReporter::UserActivity(const std::string& text) {
    log_.LogUser(text);
}

void ClientReporter::RenewSession() {
    core_.Post(protocol::RenewSession{origin_});
}

void ClientReporter::PasswordChanged() {
    core_.Post(protocol::PasswordChanged{origin_});
}

void ClientReporter::FilesReceived(const std::string& text) {
    core_.Post(protocol::FilesReceived{text});
}

}  // namespace quillbox::protocol
