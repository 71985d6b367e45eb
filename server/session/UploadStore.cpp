#include "server/session/UploadStore.h"

#include <algorithm>

#include "platform/BelowRoot.h"
#include "platform/FileSystem.h"

namespace quillbox::server {

namespace {

namespace fs = platform::fs;

UploadStored Failed(std::string reason) {
    return UploadStored{false, std::move(reason)};
}

}  // namespace

UploadStored StoreUpload(const UploadToStore& upload) {
    ContainerUnpacker& received = *upload.received;
    if (!received.Finish(upload.lastWrite)) {
        if (received.WriteError() == platform::FileError::DiskFull) {
            return Failed("no space left on the device");
        }
        return Failed(received.WriteError() == platform::FileError::None
                          ? "the received data is no complete archive"
                          : "its content could not be written");
    }
    return PlaceUpload(upload.root, received.Path(), upload.target, upload.versions,
                       upload.relative);
}

UploadStored PlaceUpload(const std::string& root, const std::string& temporary,
                         const std::string& target, VersionStore* versions,
                         const std::string& relative) {
    // An empty folder of the file's name gives way to it; one that holds files stays.
    if (fs::IsFolder(target) && !fs::IsSymlink(target) && !fs::RemoveEmptyFolder(target)) {
        fs::DeleteBelow(root, temporary);
        return Failed("a folder of that name holds files");
    }
    std::string kept;
    if (versions != nullptr) {
        const auto version = versions->KeepCopy(target, relative);
        if (!version) {
            fs::DeleteBelow(root, temporary);
            return Failed("the file it replaces could not be kept in the versions folder");
        }
        kept = *version;
    }
    if (!fs::MoveBelow(root, temporary, target)) {
        fs::DeleteBelow(root, temporary);
        VersionStore::Discard(kept);
        return Failed("it could not replace the file of that name");
    }
    return UploadStored{true, {}};
}

}  // namespace quillbox::server
