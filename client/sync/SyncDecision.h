// What the synchronisation does with each file, decided over the four scan results before any
// step is carried out: the server's files first, then the client's, in document order. Files
// with nothing to do are left out of the plan. Reads only the results it is given; any
// thread. The plan holds views into S and C, which must outlive it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/scan/LazyScanResult.h"
#include "client/scan/ScanResultIndex.h"

namespace quillbox::client {

// One byte (see SyncAction).
enum class SyncStep : std::uint8_t {
    Download,          // the server's copy changed since the last synchronisation (or is newer)
    Upload,            // the local copy changed (or is newer) and may be written, or is new
    NoWriteAccess,     // the local copy wins but the folder is read-only on the server
    DeleteOnServer,    // deleted locally since the last synchronisation, unchanged on the server
    DownloadNew,       // missing locally and never seen here: create its folder, then download
    RestoreChanged,    // deleted locally, but changed on the server since: downloaded again
    RestoreReadOnly,   // deleted locally in a folder the user may not write: downloaded again
    DeleteLocally,     // deleted on the server since the cycle before, unchanged here
    ResendChanged,     // deleted on the server, but changed here since: sent again
    FolderBlocked,     // new locally in a folder the user may not see on the server
    NoWriteAccessNew,  // new locally in a folder the user may not write on the server
    UnsafeName,        // a name that must not become a local path; skipped with a Warning
    FolderDone         // end of a folder element: where a shutdown ends the phase
};

// Whether carrying the step out reads, replaces or removes the local file (and so first needs
// the file not to be locked by another program).
bool TouchesLocalFile(SyncStep step);
// Whether carrying the step out needs the server (a transfer or a deletion there).
bool GoesToServer(SyncStep step);

// 48 bytes: the one-byte fields sit side by side, so a plan of 100,000 files takes 4.8 MB.
// Made as {step, folder, file, time, conflict} (the later ones may be left out).
struct SyncAction {
    SyncAction() = default;
    SyncAction(SyncStep step, std::string_view folder, std::string_view file,
               std::uint64_t time = 0, bool conflict = false)
        : step(step), conflict(conflict), folder(folder), file(file), time(time) {}

    SyncStep step = SyncStep::FolderDone;
    // Both copies changed since the last synchronisation (neither has C' time any more): the
    // newer one still wins, and the other one is kept in the versions of its side.
    bool conflict = false;
    // Only the winning side changed since the last synchronisation, and its time is the older
    // one (a file moved or restored over the other): it wins all the same.
    bool older = false;
    // The server's Write of the file (phase 1): whether the server's copy may be removed there.
    bool write = false;
    std::string_view folder;
    std::string_view file;
    std::uint64_t time = 0;  // the server's time for downloads and deletions on the server, the
                             // client's for uploads
};
static_assert(sizeof(SyncAction) == 48);

struct SyncPlan {
    std::vector<SyncAction> serverFiles;  // phase 1
    std::vector<SyncAction> clientFiles;  // phase 2
};

struct SyncInputs {
    const ScanResultIndex& server;  // S
    const ScanResultIndex& client;  // C
    // S' and C', read only when needed; null (or a Get giving null): they could not be read.
    LazyScanResult* serverBefore = nullptr;
    LazyScanResult* clientBefore = nullptr;
    const std::vector<std::string>& folderFilters;
    const std::vector<std::string>& fileFilters;
    // Local folders that could not be listed: they and everything below them are left out of
    // both phases, so that nothing is deleted because of them and nothing is written into them.
    const std::vector<std::string>* unlistedFolders = nullptr;
};

SyncPlan DecideSync(const SyncInputs& in);

// Folder elements of S and of C, as positions in their Folders(), ascending.
struct FolderSelection {
    std::vector<std::uint32_t> server;
    std::vector<std::uint32_t> client;
};
// DecideSync over the folder elements of only (the others give no step; none: all of them).
// stepped, when given, receives the folder elements that gave steps.
SyncPlan DecideSyncIn(const SyncInputs& in, const FolderSelection* only, FolderSelection* stepped);

}  // namespace quillbox::client
