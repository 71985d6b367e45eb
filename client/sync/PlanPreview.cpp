#include "client/sync/PlanPreview.h"

namespace quillbox::client {
namespace {

std::string Count(std::size_t n, const char* what) {
    return std::to_string(n) + " " + what;
}

}  // namespace

std::string PlanPreview::Text(const std::string& project, const SyncPlan& plan) {
    downloads_ = uploads_ = deletedHere_ = deletedOnServer_ = skipped_ = 0;
    std::string out =
        "Project '" + project + "': the plan of the next cycle (nothing is changed)\n";
    for (const auto* phase : {&plan.serverFiles, &plan.clientFiles}) {
        for (const SyncAction& a : *phase) {
            if (auto line = Line(a)) {
                out += "  " + *line + "\n";
            }
        }
    }
    if (downloads_ + uploads_ + deletedHere_ + deletedOnServer_ + skipped_ == 0) {
        out += "  nothing to do\n";
    }
    out += "Project '" + project + "': " + Count(downloads_, "to download") + ", " +
           Count(uploads_, "to upload") + ", " + Count(deletedHere_, "to delete here") + ", " +
           Count(deletedOnServer_, "to delete on server") + ", " + Count(skipped_, "skipped") +
           "\n";
    return out;
}

bool PlanPreview::StaysInside(const std::string& folder) {
    if (!checkedFolder_ || *checkedFolder_ != folder) {
        checkedFolder_ = folder;
        checkedInside_ = local_.StaysInsideRoot(folder);
    }
    return checkedInside_;
}

std::optional<std::string> PlanPreview::Line(const SyncAction& a) {
    if (a.step == SyncStep::FolderDone) {
        return std::nullopt;
    }
    const std::string folder(a.folder);
    const std::string file(a.file);
    const std::string pair = folder + "\\" + file;
    const auto skip = [&](const char* reason) {
        ++skipped_;
        return "skip " + pair + ": " + reason;
    };
    // The executor's tests before a step, in its order.
    if (a.step == SyncStep::UnsafeName || !StaysInside(folder)) {
        return skip("cannot be used as a local path");
    }
    if (TouchesLocalFile(a.step) && local_.IsLocked(folder, file)) {
        return skip("locked by another program");
    }
    const auto download = [&](const char* why) {
        ++downloads_;
        return "download " + pair + why;
    };
    const auto upload = [&](const char* why) {
        ++uploads_;
        return "upload " + pair + why;
    };
    switch (a.step) {
        case SyncStep::Download:
            return download(a.conflict ? " (conflict: changed here and on server, the server's "
                                         "newer copy wins, the local one is kept as a version)"
                            : a.older  ? " (changed on server only, its older time wins)"
                                       : "");
        case SyncStep::DownloadNew:
            return download(" (new on server)");
        case SyncStep::RestoreChanged:
            return download(" (deleted here, but changed on server)");
        case SyncStep::RestoreReadOnly:
            return download(" (deleted here, but no write access on server)");
        case SyncStep::Upload:
            return upload(a.conflict ? " (conflict: changed here and on server, the newer local "
                                       "copy wins, the server's is kept as a version)"
                          : a.older  ? " (changed here only, its older time wins)"
                                     : "");
        case SyncStep::ResendChanged:
            return upload(" (deleted on server, but changed here)");
        case SyncStep::DeleteOnServer:
            ++deletedOnServer_;
            return "delete on server " + pair;
        case SyncStep::DeleteLocally:
            ++deletedHere_;
            return "delete here " + pair;
        case SyncStep::NoWriteAccess:
            return skip(a.older ? "no write access on server, the local change is not sent"
                                : "no write access on server, the local copy stays newer");
        case SyncStep::NoWriteAccessNew:
            return skip("no write access on server, the new file is not sent");
        case SyncStep::FolderBlocked:
            return skip("folder is blocked on server");
        case SyncStep::UnsafeName:
        case SyncStep::FolderDone:
            break;
    }
    return std::nullopt;
}

}  // namespace quillbox::client
