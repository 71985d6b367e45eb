#include "client/sync/SyncDecision.h"

#include <optional>

#include "client/scan/NameFilters.h"
#include "protocol/wire/TransferNames.h"

namespace quillbox::client {
namespace {

// "None" for the files of a folder that need nothing.
constexpr std::optional<SyncStep> kNothing;

bool Below(std::string_view folder, std::string_view top) {
    return folder == top ||
           (folder.size() > top.size() && folder.starts_with(top) && folder[top.size()] == '\\');
}

bool Unlisted(const SyncInputs& in, std::string_view folder) {
    if (in.unlistedFolders == nullptr) {
        return false;
    }
    for (const std::string& top : *in.unlistedFolders) {
        if (Below(folder, top)) {
            return true;
        }
    }
    return false;
}

// Whether the user may write into the server folder of a new local file: the Write of the
// folder's own files in S, else of its nearest ancestor with files (where the server's rights
// come from for a folder it does not have yet). Unknown counts as allowed: the server decides.
bool MayWrite(const ScanResultIndex& server, std::string_view folder) {
    for (;;) {
        if (auto write = server.FolderWritable(folder)) {
            return *write;
        }
        if (folder == protocol::kRootFolderName) {
            return true;
        }
        const std::size_t cut = folder.rfind('\\');
        folder = cut == std::string_view::npos ? protocol::kRootFolderName : folder.substr(0, cut);
    }
}

const ScanResultIndex* Before(LazyScanResult* result) {
    return result != nullptr ? result->Get() : nullptr;
}

// What a file found on both sides needs, by which side changed since the last synchronisation:
// a side changed when its time differs from the file's time in C' (both sides had that time
// then), whichever way the time moved. Without C' the newer time wins.
struct BothSides {
    std::optional<SyncStep> step;
    bool conflict = false;
    bool older = false;
};

BothSides DecideFoundFile(const SyncInputs& in, const ScanFolder& folder, std::size_t folderHash,
                          const ScanFile& file, std::string_view name, std::uint64_t clientTime) {
    if (clientTime == file.time) {
        return {};
    }
    const SyncStep upload = file.write ? SyncStep::Upload : SyncStep::NoWriteAccess;
    const ScanResultIndex* clientBefore = Before(in.clientBefore);
    const std::optional<std::uint64_t> before =
        clientBefore != nullptr ? clientBefore->FindTime(folder.name, folderHash, name)
                                : std::nullopt;
    const bool serverNewer = file.time > clientTime;
    if (!before) {
        return {serverNewer ? SyncStep::Download : upload, false, false};
    }
    const bool serverChanged = file.time != *before;
    const bool clientChanged = clientTime != *before;
    if (serverChanged && clientChanged) {
        return {serverNewer ? SyncStep::Download : upload, true, false};
    }
    // One side changed (they differ, so not neither): that side wins, older or not.
    if (serverChanged) {
        return {SyncStep::Download, false, !serverNewer};
    }
    return {upload, false, serverNewer};
}

SyncStep DecideMissingLocally(const SyncInputs& in, const ScanFolder& folder,
                              std::size_t folderHash, const ScanFile& file, std::string_view name) {
    if (const ScanResultIndex* clientBefore = Before(in.clientBefore)) {
        if (auto before = clientBefore->FindTime(folder.name, folderHash, name)) {
            // Gone locally since the last synchronisation. The deletion travels only while the
            // server still has the copy of that synchronisation; a newer one wins and comes back.
            if (*before != file.time) {
                return SyncStep::RestoreChanged;
            }
            return file.write ? SyncStep::DeleteOnServer : SyncStep::RestoreReadOnly;
        }
    }
    return SyncStep::DownloadNew;
}

// A local file the server does not have: sent, unless the user may not see or write there.
SyncStep NewLocalFile(const SyncInputs& in, std::string_view folder, bool blockedCounts,
                      SyncStep send) {
    if (blockedCounts && in.server.FolderBlocked(folder)) {
        return SyncStep::FolderBlocked;
    }
    return MayWrite(in.server, folder) ? send : SyncStep::NoWriteAccessNew;
}

std::optional<SyncStep> DecideClientFile(const SyncInputs& in, const ScanFolder& folder,
                                         std::size_t folderHash, const ScanFile& file,
                                         std::string_view name) {
    if (in.server.Contains(folder.name, folderHash, name)) {
        return kNothing;  // phase 1 has handled it
    }
    const ScanResultIndex* serverBefore = Before(in.serverBefore);
    if (serverBefore == nullptr) {
        return NewLocalFile(in, folder.name, false, SyncStep::Upload);
    }
    if (serverBefore->Contains(folder.name, folderHash, name)) {
        // Deleted on the server since the cycle before. The deletion travels only while the
        // local copy is still the one of the last synchronisation; a changed one is sent back.
        const ScanResultIndex* clientBefore = Before(in.clientBefore);
        const std::optional<std::uint64_t> before =
            clientBefore != nullptr ? clientBefore->FindTime(folder.name, folderHash, name)
                                    : std::nullopt;
        if (before == file.time) {
            return SyncStep::DeleteLocally;
        }
        return NewLocalFile(in, folder.name, true, SyncStep::ResendChanged);
    }
    return NewLocalFile(in, folder.name, true, SyncStep::Upload);
}

// The end of a folder element, where a shutdown ends the phase; one mark serves a run of
// folders without steps.
void EndFolder(std::vector<SyncAction>& actions, std::string_view folder) {
    if (!actions.empty() && actions.back().step != SyncStep::FolderDone) {
        actions.push_back({SyncStep::FolderDone, folder, {}, 0});
    }
}

}  // namespace

bool TouchesLocalFile(SyncStep step) {
    switch (step) {
        case SyncStep::Download:
        case SyncStep::Upload:
        case SyncStep::DownloadNew:
        case SyncStep::RestoreChanged:
        case SyncStep::RestoreReadOnly:
        case SyncStep::DeleteLocally:
        case SyncStep::ResendChanged:
            return true;
        case SyncStep::NoWriteAccess:
        case SyncStep::DeleteOnServer:
        case SyncStep::FolderBlocked:
        case SyncStep::NoWriteAccessNew:
        case SyncStep::UnsafeName:
        case SyncStep::FolderDone:
            break;
    }
    return false;
}

bool GoesToServer(SyncStep step) {
    switch (step) {
        case SyncStep::Download:
        case SyncStep::DownloadNew:
        case SyncStep::RestoreChanged:
        case SyncStep::RestoreReadOnly:
        case SyncStep::Upload:
        case SyncStep::ResendChanged:
        case SyncStep::DeleteOnServer:
            return true;
        case SyncStep::DeleteLocally:
        case SyncStep::NoWriteAccess:
        case SyncStep::FolderBlocked:
        case SyncStep::NoWriteAccessNew:
        case SyncStep::UnsafeName:
        case SyncStep::FolderDone:
            break;
    }
    return false;
}

SyncPlan DecideSync(const SyncInputs& in) {
    return DecideSyncIn(in, nullptr, nullptr);
}

namespace {

// Walks the folder elements of a result that only names (all without it), telling stepped of
// each one whose visit added an action.
class FolderVisits {
  public:
    FolderVisits(const std::vector<std::uint32_t>* only, std::vector<std::uint32_t>* stepped,
                 const std::vector<SyncAction>& actions)
        : only_(only), stepped_(stepped), actions_(actions) {}
    bool Skips(std::size_t n) {
        if (only_ == nullptr) {
            return false;
        }
        while (next_ < only_->size() && (*only_)[next_] < n) {
            ++next_;
        }
        return next_ == only_->size() || (*only_)[next_] != n;
    }
    void Start() { before_ = actions_.size(); }
    void End(std::size_t n) {
        if (stepped_ != nullptr && actions_.size() != before_) {
            stepped_->push_back(static_cast<std::uint32_t>(n));
        }
    }

  private:
    const std::vector<std::uint32_t>* only_;
    std::vector<std::uint32_t>* stepped_;
    const std::vector<SyncAction>& actions_;
    std::size_t next_ = 0;
    std::size_t before_ = 0;
};

}  // namespace

SyncPlan DecideSyncIn(const SyncInputs& in, const FolderSelection* only, FolderSelection* stepped) {
    SyncPlan plan;
    // Room for the most a phase can hold (a step per file and a mark per folder element): a
    // first synchronisation of 100,000 files is not copied over while it grows, and the room
    // that no step fills is never written, so it takes no memory.
    plan.serverFiles.reserve(in.server.Files().size() + in.server.Folders().size());
    plan.clientFiles.reserve(in.client.Files().size() + in.client.Folders().size());
    FolderVisits serverVisits(only != nullptr ? &only->server : nullptr,
                              stepped != nullptr ? &stepped->server : nullptr, plan.serverFiles);
    for (std::size_t n = 0; n < in.server.Folders().size(); ++n) {
        // A folder element without steps adds nothing, not even its end mark.
        if (serverVisits.Skips(n)) {
            continue;
        }
        serverVisits.Start();
        const ScanFolder& folder = in.server.Folders()[n];
        if (!folder.invisible && !FolderPathFiltered(folder.name, in.folderFilters) &&
            !Unlisted(in, folder.name)) {
            const std::size_t folderHash = ScanResultIndex::FolderHash(folder.name);
            const bool safeFolder = protocol::IsSafeFolderName(folder.name);
            for (std::size_t i = 0; i < folder.fileCount; ++i) {
                const ScanFile& file = in.server.Files()[folder.firstFile + i];
                if (!file.complete) {
                    break;
                }
                const std::string_view name = in.server.Name(file);
                // Names beginning with "~" belong to the system and never travel.
                if (FileNameFiltered(name, in.fileFilters) || name.starts_with('~')) {
                    continue;
                }
                SyncAction a{SyncStep::UnsafeName, folder.name, name, file.time};
                a.write = file.write;
                if (safeFolder && protocol::IsSafeFileName(name)) {
                    if (auto clientTime = in.client.FindTime(folder.name, folderHash, name)) {
                        const BothSides both =
                            DecideFoundFile(in, folder, folderHash, file, name, *clientTime);
                        if (!both.step) {
                            continue;
                        }
                        a.step = *both.step;
                        a.conflict = both.conflict;
                        a.older = both.older;
                        if (a.step == SyncStep::Upload) {
                            a.time = *clientTime;  // an upload carries the local time
                        }
                    } else {
                        a.step = DecideMissingLocally(in, folder, folderHash, file, name);
                    }
                }
                plan.serverFiles.push_back(a);
            }
        }
        EndFolder(plan.serverFiles, folder.name);
        serverVisits.End(n);
    }

    FolderVisits clientVisits(only != nullptr ? &only->client : nullptr,
                              stepped != nullptr ? &stepped->client : nullptr, plan.clientFiles);
    for (std::size_t n = 0; n < in.client.Folders().size(); ++n) {
        if (clientVisits.Skips(n)) {
            continue;
        }
        clientVisits.Start();
        const ScanFolder& folder = in.client.Folders()[n];
        if (!Unlisted(in, folder.name)) {
            const std::size_t folderHash = ScanResultIndex::FolderHash(folder.name);
            const bool safeFolder = protocol::IsSafeFolderName(folder.name);
            for (std::size_t i = 0; i < folder.fileCount; ++i) {
                const ScanFile& file = in.client.Files()[folder.firstFile + i];
                const std::string_view name = in.client.Name(file);
                SyncAction a{SyncStep::UnsafeName, folder.name, name, file.time};
                if (safeFolder && protocol::IsSafeFileName(name)) {
                    const std::optional<SyncStep> step =
                        DecideClientFile(in, folder, folderHash, file, name);
                    if (!step) {
                        continue;
                    }
                    a.step = *step;
                }
                plan.clientFiles.push_back(a);
            }
        }
        EndFolder(plan.clientFiles, folder.name);
        clientVisits.End(n);
    }
    return plan;
}

}  // namespace quillbox::client
