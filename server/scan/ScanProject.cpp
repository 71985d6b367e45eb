#include "server/scan/ScanProject.h"

#include <mutex>
#include <string>

#include "common/text/Text.h"
#include "platform/FileSystem.h"
#include "server/model/ProjectScanner.h"
#include "server/model/ScanResultFiles.h"
#include "server/rights/EvaluateFolderRights.h"
#include "server/rights/ScanRights.h"
#include "server/scan/SameFileDigest.h"
#include "server/scan/ScanListing.h"
#include "server/scan/ScanResultWriter.h"

namespace quillbox::server {

namespace {

namespace fs = platform::fs;
using Entries = std::vector<fs::DirEntry>;

class TreeWalk {
  public:
    TreeWalk(ProjectScanner& scanner, ScanListing& listing)
        : scanner_(scanner),
          project_(scanner.Project()),
          root_(project_.rootPath),
          listing_(listing) {}

    std::uint64_t TotalSize() const { return totalSize_; }

    void Run() {
        const Entries entries = List(root_);
        ListFiles(root_, entries);
        for (const auto& entry : entries) {
            if (scanner_.ShouldStop()) {
                return;
            }
            if (IsFolderToVisit(root_, entry)) {
                Visit(root_ + "\\" + entry.name);
            }
        }
    }

  private:
    static Entries List(const std::string& folder) {
        auto entries = fs::ListFolder(folder);
        return entries ? std::move(*entries) : Entries{};
    }

    // A name that cannot travel is left out, so that no client ever sees it mangled.
    bool CanTravel(const std::string& folder, const fs::DirEntry& entry) {
        if (NameCanTravel(entry.name)) {
            return true;
        }
        std::string where = folder == root_ ? std::string() : folder.substr(root_.size() + 1);
        where = where.empty() ? entry.name : where + "\\" + entry.name;
        scanner_.Log().Warning("project '" + project_.name + "': '" + Utf8OrLatin1(where) +
                               "' left out of the scan, its name cannot travel");
        return false;
    }

    bool IsFolderToVisit(const std::string& folder, const fs::DirEntry& entry) {
        return WalkedAsFolder(entry) && CanTravel(folder, entry);
    }

    void Visit(const std::string& folder) {
        scanner_.filesInCurrentFolder = 0;
        bool subfolderSeen = false;
        const Entries entries = List(folder);
        ListFiles(folder, entries);
        const std::int32_t filesHere = scanner_.filesInCurrentFolder;
        for (const auto& entry : entries) {
            if (scanner_.ShouldStop()) {
                break;
            }
            if (IsFolderToVisit(folder, entry)) {
                Visit(folder + "\\" + entry.name);
                subfolderSeen = true;
            }
        }
        if (!subfolderSeen && filesHere == 0 && project_.deleteEmptyFolders &&
            !scanner_.ShouldStop()) {
            // rmdir: only a really empty folder goes, never a file walked as a folder.
            if (fs::RemoveEmptyFolder(folder)) {
                fs::Delete(FolderRightsPath(project_, folder));
            }
        }
    }

    void ListFiles(const std::string& folder, const Entries& entries) {
        bool folderOpened = false;
        for (const auto& entry : entries) {
            if (scanner_.ShouldStop()) {
                return;
            }
            if (WalkedAsFolder(entry) || entry.name.front() == '~') {
                continue;
            }
            if (!CanTravel(folder, entry)) {
                continue;
            }
            ++scanner_.filesInCurrentFolder;
            totalSize_ += entry.size;
            if (!folderOpened) {
                // Rights matter only for a folder that lists files, so they are read here.
                EvaluateFolderRights(project_, folder, scanner_.rightsDocument,
                                     scanner_.userRights);
                listing_.BeginFolder(
                    folder == root_ ? std::string("RootFolder") : folder.substr(root_.size() + 1),
                    scanner_.userRights);
                folderOpened = true;
            }
            listing_.AddFile(entry.name, entry.lastWrite);
        }
    }

    ProjectScanner& scanner_;
    ServerProject& project_;
    const std::string root_;
    ScanListing& listing_;
    std::uint64_t totalSize_ = 0;
};

// Replaces the user's result by the written one and notes whether it changed. The result is
// written beforehand under a temporary name, so the lock is held only for the renames and the
// comparison, and a result that could not be written leaves the current one in place.
void PublishResult(ProjectScanner& scanner, std::size_t userIndex, ScanResultWriter& writer,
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
    } else {
        user.scanResultChanged = true;
        scanner.Log().Info("project '" + project.name + "': change detected for user " +
                           user.userName);
    }
}

}  // namespace

bool ScanProject(ProjectScanner& scanner) {
    ServerProject& project = scanner.Project();
    ProjectRuntime& runtime = scanner.Runtime();
    project.filesChanged = false;
    runtime.totalSize = 0;

    if (!fs::IsFolder(project.rootPath)) {
        if (!scanner.rootFolderMissingReported) {
            scanner.rootFolderMissingReported = true;
            scanner.Log().Warning("project '" + project.name + "' cannot open root folder");
        }
        return false;
    }
    scanner.rootFolderMissingReported = false;

    ScanListing listing(project.users.size());
    TreeWalk walk(scanner, listing);
    walk.Run();
    if (scanner.ShouldStop()) {
        return false;
    }
    runtime.totalSize = walk.TotalSize();

    for (std::size_t u = 0; u < project.users.size(); ++u) {
        const ServerUser& user = *project.users[u];
        ScanResultWriter writer;
        const bool written =
            writer.Write(listing, u, walk.TotalSize(),
                         ScanResultPath(scanner.Folders(), project.name, user.userName));
        PublishResult(scanner, u, writer, written);
    }
    runtime.lastTotalSize = runtime.totalSize.load();
    return true;
}

}  // namespace quillbox::server
