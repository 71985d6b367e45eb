#include "client/versions/LocalVersions.h"

#include "platform/Path.h"
#include "protocol/wire/TransferNames.h"

namespace quillbox::client {

bool LocalVersions::BeforeReplace(const std::string& folder, const std::string& file,
                                  const std::string& path) {
    lastKept_.clear();
    const auto kept = store_.KeepCopy(path, protocol::ProjectRelativeName(folder, file));
    if (!kept) {
        log_.Error("file " + platform::JoinPath(folder, file) +
                   " could not be kept in the versions folder " + store_.Folder() +
                   ", the server's copy does not replace it");
        return false;
    }
    lastKept_ = *kept;
    return true;
}

void LocalVersions::AfterReplace(bool replaced) {
    if (!replaced) {
        VersionStore::Discard(lastKept_);
        lastKept_.clear();
    }
}

bool LocalVersions::KeepDeleted(const std::string& folder, const std::string& file,
                                const std::string& path) {
    lastKept_.clear();
    const std::string relative = protocol::ProjectRelativeName(folder, file);
    if (!store_.Keep(path, relative)) {
        log_.Error("file " + platform::JoinPath(folder, file) +
                   " could not be moved into the versions folder " + store_.Folder() +
                   ", it is not deleted");
        return false;
    }
    // The newest version of the file is the one just kept.
    if (const auto version = store_.Find(relative)) {
        lastKept_ = version->path;
    }
    return true;
}

}  // namespace quillbox::client
