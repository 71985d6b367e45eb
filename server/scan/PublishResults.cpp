#include "server/scan/PublishResults.h"

#include "platform/Clock.h"

#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "server/model/ProjectScanner.h"
#include "server/model/ScanResultFiles.h"
#include "server/scan/SameFileDigest.h"
#include "server/scan/ScanPublication.h"
#include "server/scan/ScanResultWriter.h"

namespace quillbox::server {

namespace {

namespace fs = platform::fs;

// One rendering of a user's result: written, or not (then the current one stays).
struct Rendering {
    explicit Rendering(std::string path) : current(std::move(path)) {}
    std::string current;
    ScanResultWriter writer;
    bool written = false;
};

// Puts the written result in place of the current one; whether it differs from the one before.
bool Replace(Rendering& r) {
    const std::string old = r.current + ".old";
    if (r.written) {
        fs::Delete(old);
        const bool rotated = fs::Move(r.current, old);
        if (!r.writer.Commit() && rotated) {
            fs::Move(old, r.current);  // the new one failed at the end: keep the current one
        }
    }
    return !SameFileDigest(old, r.current);
}

// Replaces the user's results by the written ones and notes whether they changed. They are
// written beforehand under temporary names, so the lock is held only for the renames and the
// comparisons, and a result that could not be written leaves the current one in place.
bool PublishResult(ProjectScanner& scanner, std::size_t userIndex, Rendering& oldWire,
                   Rendering& utf8) {
    ServerProject& project = scanner.Project();
    ServerUser& user = *project.users[userIndex];
    const ProjectRuntime::ScanResultHold hold(scanner.Runtime(), userIndex);
    user.scanResultChanged = Replace(oldWire);
    user.utf8ScanResultChanged = Replace(utf8);
    if (!user.scanResultChanged && !user.utf8ScanResultChanged) {
        return false;
    }
    scanner.Log().Info("project '" + project.name + "': change detected for user " + user.userName);
    return true;
}

}  // namespace

void PublishResults(ProjectScanner& scanner, const ScanListing& listing, ScanTotals totals,
                    bool fullWalk) {
    ServerProject& project = scanner.Project();
    ProjectRuntime& runtime = scanner.Runtime();
    runtime.totalSize = totals.all;
    ScanPublication publication{project, listing, totals.all, totals.oldWire, {}, fullWalk};
    if (!fs::IsFolder(Utf8ScanResultFolder(scanner.Folders()))) {
        fs::CreateFolder(Utf8ScanResultFolder(scanner.Folders()), 0700);
    }
    for (std::size_t u = 0; u < project.users.size(); ++u) {
        const ServerUser& user = *project.users[u];
        Rendering oldWire(ScanResultPath(scanner.Folders(), project.name, user.userName));
        Rendering utf8(Utf8ScanResultPath(scanner.Folders(), project.name, user.userName));
        oldWire.written = oldWire.writer.Write(listing, u, totals.oldWire, oldWire.current,
                                               protocol::NameRule::OldWire);
        utf8.written =
            utf8.writer.Write(listing, u, totals.all, utf8.current, protocol::NameRule::Utf8);
        if (PublishResult(scanner, u, oldWire, utf8)) {
            publication.changedUsers.push_back(u);
        }
    }
    runtime.lastTotalSize = totals.all;
    runtime.lastPublished = platform::NowFileTime();
    if (scanner.onPublished) {
        scanner.onPublished(publication);
    }
}

}  // namespace quillbox::server
