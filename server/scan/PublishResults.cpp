#include "server/scan/PublishResults.h"

#include "platform/Clock.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "server/model/ProjectScanner.h"
#include "server/model/ScanResultFiles.h"
#include "server/scan/FolderDigests.h"
#include "server/scan/ResultFileReader.h"
#include "server/scan/ResultFromPrevious.h"
#include "server/scan/SameFileDigest.h"
#include "server/scan/ScanPublication.h"
#include "server/scan/ScanResultWriter.h"
#include "server/scan/WrittenResults.h"

namespace quillbox::server {

namespace {

namespace fs = platform::fs;

// One rendering of a user's result: written, or not (then the current one stays).
struct Rendering {
    Rendering(std::string path, protocol::NameRule rule) : current(std::move(path)), names(rule) {}
    std::string current;
    protocol::NameRule names;
    ScanResultWriter writer;
    bool written = false;
    std::optional<bool> changed;  // known without comparing the files
    WrittenResult layout;
    platform::File retired;  // the result before the current one, until the publication is over
};

// Writes the rendering: after an update from the result before where it can, else whole.
void Render(Rendering& r, const ScanListing& listing, std::size_t user, std::uint64_t totalSize,
            const PreviousFolders* previous, WrittenResult* before) {
    if (previous != nullptr && before != nullptr) {
        switch (ResultFromPrevious(*previous, listing, user, r.names, totalSize, r.current, *before,
                                   r.writer, r.layout)) {
            case FromPrevious::Unchanged:
                r.changed = false;
                return;
            case FromPrevious::Written:
                r.written = true;
                r.changed = true;
                return;
            case FromPrevious::Failed:  // written whole instead
            case FromPrevious::Unusable:
                break;
        }
    }
    r.written = r.writer.Write(listing, user, totalSize, r.current, r.names);
    r.layout = WrittenResult{};
    if (r.written && r.writer.TagsAsExpected()) {
        r.layout.known = true;
        r.layout.prefixLength = r.writer.PrefixLength();
        r.layout.bodyLengths = r.writer.BodyLengths();
    }
}

// Puts the written result in place of the current one; whether it differs from the one before.
bool Replace(Rendering& r) {
    const std::string old = r.current + ".old";
    if (r.written) {
        // Held open, its blocks are freed only when it is closed, after the publication: with
        // a large file that can take longer than everything else.
        platform::File::Mode read;
        read.access = platform::File::Access::Read;
        r.retired.Open(old, read);
        fs::Delete(old);
        const bool rotated = fs::Move(r.current, old);
        if (!r.writer.Commit() && rotated) {
            fs::Move(old, r.current);  // the new one failed at the end: keep the current one
            r.layout = WrittenResult{};
        }
        if (r.layout.known && !ResultFileReader::Describe(r.current, r.layout)) {
            r.layout = WrittenResult{};
        }
    }
    return r.changed ? *r.changed : !SameFileDigest(old, r.current);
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
    auto written = std::make_unique<WrittenResults>();
    written->digests = FolderDigests(listing);
    written->totals = totals;
    written->folders.reserve(listing.FolderCount());
    for (std::size_t f = 0; f < listing.FolderCount(); ++f) {
        written->folders.push_back(listing.FolderAt(f).name);
    }
    for (const auto& user : project.users) {
        written->users.push_back(user->userName);
    }
    written->results.resize(project.users.size() * WrittenResults::kRenderings);
    // A full walk writes every result whole, each the one before kept as ".old"; an update writes
    // only the results that changed.
    std::vector<platform::File> retired;
    std::optional<PreviousFolders> previous;
    if (!fullWalk) {
        previous.emplace(scanner.written.get(), listing, written->users, written->digests);
    }
    for (std::size_t u = 0; u < project.users.size(); ++u) {
        const ServerUser& user = *project.users[u];
        Rendering oldWire(ScanResultPath(scanner.Folders(), project.name, user.userName),
                          protocol::NameRule::OldWire);
        Rendering utf8(Utf8ScanResultPath(scanner.Folders(), project.name, user.userName),
                       protocol::NameRule::Utf8);
        WrittenResults* before = previous && previous->Before() ? scanner.written.get() : nullptr;
        Render(oldWire, listing, u, totals.oldWire, previous ? &*previous : nullptr,
               before ? &before->Result(u, 0) : nullptr);
        Render(utf8, listing, u, totals.all, previous ? &*previous : nullptr,
               before ? &before->Result(u, 1) : nullptr);
        if (PublishResult(scanner, u, oldWire, utf8)) {
            publication.changedUsers.push_back(u);
        }
        written->Result(u, 0) = std::move(oldWire.layout);
        written->Result(u, 1) = std::move(utf8.layout);
        retired.push_back(std::move(oldWire.retired));
        retired.push_back(std::move(utf8.retired));
    }
    scanner.written = std::move(written);
    runtime.lastTotalSize = totals.all;
    runtime.lastPublished = platform::NowFileTime();
    if (scanner.onPublished) {
        scanner.onPublished(publication);
    }
}

}  // namespace quillbox::server
