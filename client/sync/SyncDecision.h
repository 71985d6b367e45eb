// What the synchronisation does with each file, decided over the four scan results before any
// step is carried out: the server's files first, then the client's, in document order. Pure
// (reads only the indexes it is given); any thread. The plan holds views into the indexes, which
// must outlive it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/scan/ScanResultIndex.h"

namespace quillbox::client {

enum class SyncStep {
    Nothing,         // equal times, or handled by the server's phase (still lock-tested)
    Download,        // the server's copy is newer
    Upload,          // the local copy is newer and may be written, or it is new locally
    NoWriteAccess,   // the local copy is newer but the folder is read-only on the server
    DeleteOnServer,  // deleted locally since the last synchronisation
    DownloadNew,     // missing locally and never seen here: create its folder, then download
    DeleteLocally,   // deleted on the server since the cycle before
    FolderBlocked,   // new locally in a folder the user may not see on the server
    UnsafeName,      // a name that must not become a local path; skipped with a Warning
    FolderDone       // end of a folder element: where a shutdown ends the phase
};

struct SyncAction {
    SyncStep step = SyncStep::Nothing;
    std::string_view folder;
    std::string_view file;
    std::uint64_t time = 0;  // the server's time for downloads, the client's for uploads
};

struct SyncPlan {
    std::vector<SyncAction> serverFiles;  // phase 1
    std::vector<SyncAction> clientFiles;  // phase 2
};

struct SyncInputs {
    const ScanResultIndex& server;                  // S
    const ScanResultIndex& client;                  // C
    const ScanResultIndex* serverBefore = nullptr;  // S', null when it could not be read
    const ScanResultIndex* clientBefore = nullptr;  // C', likewise
    const std::vector<std::string>& folderFilters;
    const std::vector<std::string>& fileFilters;
};

SyncPlan DecideSync(const SyncInputs& in);

}  // namespace quillbox::client
