#include "client/sync/SyncRemote.h"

#include "protocol/ClientSession.h"

namespace quillbox::client {
namespace {

std::uint32_t Low(std::uint64_t v) {
    return static_cast<std::uint32_t>(v);
}
std::uint32_t High(std::uint64_t v) {
    return static_cast<std::uint32_t>(v >> 32);
}

}  // namespace

bool SessionSyncRemote::DownloadFile(const std::string& folder, const std::string& file,
                                     std::uint64_t time) {
    return session_.DownloadFile(folder, file, Low(time), High(time));
}

bool SessionSyncRemote::UploadFile(const std::string& folder, const std::string& file,
                                   std::uint64_t time, std::int64_t length) {
    // -1 travels as all bits set, as the length of a file that cannot be opened always has.
    const auto size = static_cast<std::uint64_t>(length);
    return session_.UploadFile(folder, file, Low(time), High(time), Low(size), High(size));
}

bool SessionSyncRemote::DeleteServerFile(const std::string& folder, const std::string& file) {
    return session_.DeleteServerFile(folder, file);
}

}  // namespace quillbox::client
