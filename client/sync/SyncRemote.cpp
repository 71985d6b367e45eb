#include "client/sync/SyncRemote.h"

#include "protocol/ClientSession.h"

namespace quillbox::client {

bool SessionSyncRemote::DownloadFile(const std::string& folder, const std::string& file,
                                     std::uint64_t time) {
    return session_.DownloadFile(folder, file, time);
}

bool SessionSyncRemote::UploadFile(const std::string& folder, const std::string& file,
                                   std::uint64_t time, std::int64_t length) {
    // -1 travels as all bits set, as the length of a file that cannot be opened always has.
    return session_.UploadFile(folder, file, time, static_cast<std::uint64_t>(length));
}

bool SessionSyncRemote::DownloadFileAs(const std::string& folder, const std::string& file,
                                       std::uint64_t time, const std::string& localName) {
    return session_.DownloadFile(folder, file, time, localName);
}

bool SessionSyncRemote::DeleteServerFile(const std::string& folder, const std::string& file) {
    return session_.DeleteServerFile(folder, file);
}

void SessionSyncRemote::ExpectSteps(std::span<const protocol::StepAhead> steps) {
    session_.ExpectSteps(steps);
}

bool SessionSyncRemote::ConnectionLost() const {
    return !session_.IsConnected() || session_.ConnectionLost();
}

std::string SessionSyncRemote::LastFailure() const {
    const std::string& cause = session_.LastCause();
    return session_.LastFailure() + (cause.empty() ? "" : ": " + cause);
}

}  // namespace quillbox::client
