#include "client/sync/SyncDecision.h"

#include "client/sync/SyncFilters.h"
#include "protocol/wire/TransferNames.h"

namespace quillbox::client {
namespace {

SyncStep DecideServerFile(const SyncInputs& in, const ScanFolder& folder, std::size_t folderHash,
                          const ScanFile& file, std::uint64_t& clientTimeOut) {
    if (auto clientTime = in.client.FindTime(folder.name, folderHash, file.name)) {
        clientTimeOut = *clientTime;
        if (*clientTime == file.time) {
            return SyncStep::Nothing;
        }
        if (file.time > *clientTime) {
            return SyncStep::Download;
        }
        return file.write ? SyncStep::Upload : SyncStep::NoWriteAccess;
    }
    if (in.clientBefore != nullptr &&
        in.clientBefore->FindTime(folder.name, folderHash, file.name)) {
        return SyncStep::DeleteOnServer;
    }
    return SyncStep::DownloadNew;
}

SyncStep DecideClientFile(const SyncInputs& in, const ScanFolder& folder, std::size_t folderHash,
                          const ScanFile& file) {
    if (in.server.Contains(folder.name, folderHash, file.name)) {
        return SyncStep::Nothing;
    }
    if (in.serverBefore == nullptr) {
        return SyncStep::Upload;
    }
    if (in.serverBefore->Contains(folder.name, folderHash, file.name)) {
        return SyncStep::DeleteLocally;
    }
    return in.server.FolderBlocked(folder.name) ? SyncStep::FolderBlocked : SyncStep::Upload;
}

}  // namespace

SyncPlan DecideSync(const SyncInputs& in) {
    SyncPlan plan;
    plan.serverFiles.reserve(in.server.Files().size() + in.server.Folders().size());
    plan.clientFiles.reserve(in.client.Files().size() + in.client.Folders().size());

    for (const ScanFolder& folder : in.server.Folders()) {
        if (!folder.invisible && !FolderPathFiltered(folder.name, in.folderFilters)) {
            const std::size_t folderHash = ScanResultIndex::FolderHash(folder.name);
            const bool safeFolder = protocol::IsSafeFolderName(folder.name);
            for (std::size_t i = 0; i < folder.fileCount; ++i) {
                const ScanFile& file = in.server.Files()[folder.firstFile + i];
                if (!file.complete) {
                    break;
                }
                // Names beginning with "~" belong to the system and never travel.
                if (FileNameFiltered(file.name, in.fileFilters) || file.name.starts_with('~')) {
                    continue;
                }
                SyncAction a{SyncStep::UnsafeName, folder.name, file.name, file.time};
                if (safeFolder && protocol::IsSafeFileName(file.name)) {
                    std::uint64_t clientTime = 0;
                    a.step = DecideServerFile(in, folder, folderHash, file, clientTime);
                    if (a.step == SyncStep::Upload) {
                        a.time = clientTime;  // an upload carries the local time
                    }
                }
                plan.serverFiles.push_back(a);
            }
        }
        plan.serverFiles.push_back({SyncStep::FolderDone, folder.name, {}, 0});
    }

    for (const ScanFolder& folder : in.client.Folders()) {
        const std::size_t folderHash = ScanResultIndex::FolderHash(folder.name);
        const bool safeFolder = protocol::IsSafeFolderName(folder.name);
        for (std::size_t i = 0; i < folder.fileCount; ++i) {
            const ScanFile& file = in.client.Files()[folder.firstFile + i];
            SyncAction a{SyncStep::UnsafeName, folder.name, file.name, file.time};
            if (safeFolder && protocol::IsSafeFileName(file.name)) {
                a.step = DecideClientFile(in, folder, folderHash, file);
            }
            plan.clientFiles.push_back(a);
        }
        plan.clientFiles.push_back({SyncStep::FolderDone, folder.name, {}, 0});
    }
    return plan;
}

}  // namespace quillbox::client
