#include "client/versions/LocalVersions.h"

#include "platform/Path.h"
#include "protocol/wire/TransferNames.h"

namespace quillbox::client {

LocalVersions::Kept& LocalVersions::LastKeptHere() {
    return lastKept_[std::this_thread::get_id()];
}

std::string LocalVersions::LastKept(const std::string& folder, const std::string& file) const {
    platform::MutexLock lock(mutex_);
    const auto it = lastKept_.find(std::this_thread::get_id());
    return it != lastKept_.end() &&
                   it->second.relative == protocol::ProjectRelativeName(folder, file)
               ? it->second.path
               : std::string();
}

bool LocalVersions::BeforeReplace(const std::string& folder, const std::string& file,
                                  const std::string& path) {
    platform::MutexLock lock(mutex_);
    Kept& lastKept = LastKeptHere();
    lastKept = {};
    const std::string relative = protocol::ProjectRelativeName(folder, file);
    const auto kept = store_.KeepCopy(path, relative);
    if (!kept) {
        log_.Error("file " + platform::JoinPath(folder, file) +
                   " could not be kept in the versions folder " + store_.Folder() +
                   ", the server's copy does not replace it");
        return false;
    }
    lastKept = {relative, *kept};
    return true;
}

void LocalVersions::AfterReplace(bool replaced) {
    platform::MutexLock lock(mutex_);
    if (!replaced) {
        Kept& lastKept = LastKeptHere();
        VersionStore::Discard(lastKept.path);
        lastKept = {};
    }
}

bool LocalVersions::KeepDeleted(const std::string& folder, const std::string& file,
                                const std::string& path) {
    platform::MutexLock lock(mutex_);
    Kept& lastKept = LastKeptHere();
    lastKept = {};
    const std::string relative = protocol::ProjectRelativeName(folder, file);
    if (!store_.Keep(path, relative)) {
        log_.Error("file " + platform::JoinPath(folder, file) +
                   " could not be moved into the versions folder " + store_.Folder() +
                   ", it is not deleted");
        return false;
    }
    // The newest version of the file is the one just kept.
    if (const auto version = store_.Find(relative)) {
        lastKept = {relative, version->path};
    }
    return true;
}

}  // namespace quillbox::client
