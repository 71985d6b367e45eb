#include "server/scan/PublishResults.h"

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

// Replaces the user's result by the written one and notes whether it changed. The result is
// written beforehand under a temporary name, so the lock is held only for the renames and the
// comparison, and a result that could not be written leaves the current one in place.
bool PublishResult(ProjectScanner& scanner, std::size_t userIndex, ScanResultWriter& writer,
                   bool written) {
    ServerProject& project = scanner.Project();
    ServerUser& user = *project.users[userIndex];
    const std::string current = ScanResultPath(scanner.Folders(), project.name, user.userName);
    const std::string old = current + ".old";

    const ProjectRuntime::ScanResultHold hold(scanner.Runtime(), userIndex);
    if (written) {
        fs::Delete(old);
        const bool rotated = fs::Move(current, old);
        if (!writer.Commit() && rotated) {
            fs::Move(old, current);  // the new one failed at the end: keep the current one
        }
    }
    if (SameFileDigest(old, current)) {
        user.scanResultChanged = false;
        return false;
    }
    user.scanResultChanged = true;
    scanner.Log().Info("project '" + project.name + "': change detected for user " + user.userName);
    return true;
}

}  // namespace

void PublishResults(ProjectScanner& scanner, const ScanListing& listing, std::uint64_t totalSize,
                    bool fullWalk) {
    ServerProject& project = scanner.Project();
    ProjectRuntime& runtime = scanner.Runtime();
    runtime.totalSize = totalSize;
    ScanPublication publication{project, listing, totalSize, {}, fullWalk};
    for (std::size_t u = 0; u < project.users.size(); ++u) {
        const ServerUser& user = *project.users[u];
        ScanResultWriter writer;
        const bool written = writer.Write(
            listing, u, totalSize, ScanResultPath(scanner.Folders(), project.name, user.userName));
        if (PublishResult(scanner, u, writer, written)) {
            publication.changedUsers.push_back(u);
        }
    }
    runtime.lastTotalSize = totalSize;
    if (scanner.onPublished) {
        scanner.onPublished(publication);
    }
}

}  // namespace quillbox::server
