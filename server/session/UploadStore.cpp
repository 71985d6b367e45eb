#include "server/session/UploadStore.h"

#include <algorithm>

#include "common/zip/TransferContainer.h"
#include "common/zip/ZipArchiveReader.h"
#include "platform/FileSystem.h"
#include "server/model/UploadTempFiles.h"

namespace quillbox::server {

namespace {

namespace fs = platform::fs;

UploadStored Failed(std::string reason) {
    return UploadStored{false, std::move(reason)};
}

// Why the content could not be written: a full disk says so, a damaged archive too.
std::string UnpackFailure(const UploadToStore& upload) {
    ZipArchiveReader reader;
    if (reader.Open(upload.archive) != kZipOk || reader.EntryCount() == 0) {
        return "the received data is no complete archive";
    }
    std::uint64_t needed = 0;
    for (int i = 0; i < reader.EntryCount(); ++i) {
        if (const auto entry = reader.Entry(i)) {
            needed = std::max(needed, entry->uncompressedSize);
        }
    }
    const auto free = fs::FreeBytes(upload.folder);
    if (free && *free < needed) {
        return "no space left on the device (" + std::to_string(needed) + " bytes needed, " +
               std::to_string(*free) + " free)";
    }
    return "its content could not be written";
}

}  // namespace

UploadStored StoreUpload(const UploadToStore& upload) {
    const UploadTempClaim claim(upload.temps, UploadTempFiles::PathFor(upload.folder, upload.slot));
    const std::string& temporary = claim.Path();
    bool unpacked = false;
    for (int attempt = 0;; ++attempt) {
        if (!fs::IsFolder(upload.folder) && !fs::CreateFolderPath(upload.folder) &&
            !fs::IsFolder(upload.folder)) {
            return Failed("its folder could not be created");
        }
        unpacked = UnpackTransferContainer(upload.archive, temporary);
        // Once more only when the folder went meanwhile: a scan removes empty folders, and the
        // one an upload has just made is empty until the content arrives.
        if (unpacked || attempt == 1 || fs::IsFolder(upload.folder)) {
            break;
        }
    }
    if (!unpacked) {
        return Failed(UnpackFailure(upload));
    }
    if (!fs::SetLastWriteTime(temporary, upload.lastWrite)) {
        fs::Delete(temporary);
        return Failed("its time could not be set");
    }
    std::string kept;
    if (upload.versions != nullptr) {
        const auto version = upload.versions->KeepCopy(upload.target, upload.relative);
        if (!version) {
            fs::Delete(temporary);
            return Failed("the file it replaces could not be kept in the versions folder");
        }
        kept = *version;
    }
    if (!fs::Move(temporary, upload.target)) {
        fs::Delete(temporary);
        VersionStore::Discard(kept);
        return Failed("it could not replace the file of that name");
    }
    return UploadStored{true, {}};
}

}  // namespace quillbox::server
