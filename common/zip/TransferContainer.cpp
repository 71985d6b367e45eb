#include "common/zip/TransferContainer.h"

#include "common/zip/ZipArchiveReader.h"
#include "common/zip/ZipArchiveWriter.h"
#include "platform/FileSystem.h"

namespace quillbox {

bool PackTransferContainer(const std::string& archivePath, const std::string& sourcePath) {
    ZipArchiveWriter writer;
    if (writer.Create(archivePath) != kZipOk) {
        return false;
    }
    const bool added = writer.AddFile(kTransferEntryName, sourcePath) == kZipOk;
    const bool closed = writer.Close() == kZipOk;
    if (!added || !closed) {
        // An archive without the file would reach the peer as an empty or wrong transfer.
        platform::fs::Delete(archivePath);
        return false;
    }
    return true;
}

bool UnpackTransferContainer(const std::string& archivePath, const std::string& targetPath,
                             ExtractedAccess access) {
    ZipArchiveReader reader;
    if (reader.Open(archivePath) != kZipOk || reader.EntryCount() == 0) {
        return false;
    }
    // The entries' names are ignored: everything goes to the caller's path, so a name like
    // "../x" or "/etc/x" in a received archive cannot steer where data is written.
    const std::string partial = targetPath + ".part";
    bool ok = true;
    for (int i = 0; ok && i < reader.EntryCount(); ++i) {
        const auto info = reader.Entry(i);
        ok = info && (info->attributes & kZipAttrFolder) == 0 &&
             reader.Extract(i, partial, access) == kZipOk;
    }
    reader.Close();
    if (ok && platform::fs::Move(partial, targetPath)) {
        return true;
    }
    platform::fs::Delete(partial);
    return false;
}

}  // namespace quillbox
