#include "server/scan/ScanProject.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "common/text/Text.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "protocol/wire/Payloads.h"
#include "protocol/wire/TransferNames.h"
#include "server/model/ProjectScanner.h"
#include "server/model/ScanResultFiles.h"
#include "server/rights/EvaluateFolderRights.h"
#include "server/rights/RootRightsFolder.h"
#include "server/rights/ScanRights.h"
#include "server/scan/PreviousEntries.h"
#include "server/scan/PublishResults.h"
#include "server/scan/ScanListing.h"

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
    // The folders (relative names) that could not be listed, in walk order.
    const std::vector<std::string>& Unlisted() const { return unlisted_; }

    // False when the root itself cannot be listed: nothing of the walk may then stand for the
    // project's content.
    bool Run() {
        auto entries = scanner_.listFolder(root_);
        if (!entries) {
            return false;
        }
        ListFiles(root_, *entries);
        for (const auto& entry : *entries) {
            if (scanner_.ShouldStop()) {
                return true;
            }
            if (IsFolderToVisit(root_, entry)) {
                Visit(platform::JoinPath(root_, entry.name));
            }
        }
        return true;
    }

  private:
    std::string Relative(const std::string& folder) const {
        return folder == root_ ? std::string() : folder.substr(root_.size() + 1);
    }

    void WarnOnce(const std::string& key, const std::string& text) {
        if (scanner_.reports.FirstTime(key)) {
            scanner_.Log().Warning(text);
        }
    }

    // A name that cannot travel, or is too long for the requests that would carry it, is left
    // out, so that no client ever sees it mangled or fails on it.
    bool CanTravel(const std::string& folder, const fs::DirEntry& entry) {
        const std::string relative = Relative(folder);
        bool fits = NameCanTravel(entry.name);
        if (fits) {
            const bool isFolder = WalkedAsFolder(entry);
            const std::string wireFolder =
                relative.empty() ? std::string(protocol::kRootFolderName) : relative;
            // A folder whose path leaves no room for a one-letter file name holds nothing that
            // could travel, and so neither does anything below it.
            fits = isFolder
                       ? protocol::FitsFileRequests(platform::JoinPath(relative, entry.name), "x")
                       : protocol::FitsFileRequests(wireFolder, entry.name);
        }
        if (fits) {
            return true;
        }
        const std::string where = platform::JoinPath(relative, entry.name);
        WarnOnce("name:" + where, "project '" + project_.name + "': '" + Utf8OrLatin1(where) +
                                      "' left out of the scan, its name cannot travel");
        return false;
    }

    // Real folders only: a file walked as a folder (its length a multiple of 4 GiB, or 0)
    // holds nothing to descend into.
    bool IsFolderToVisit(const std::string& folder, const fs::DirEntry& entry) {
        return entry.isFolder && WalkedAsFolder(entry) && CanTravel(folder, entry) &&
               !SharesRootRights(folder, entry);
    }

    // Its rights would be the root's; and were it removed as empty, the root's rights file
    // would go with it.
    bool SharesRootRights(const std::string& folder, const fs::DirEntry& entry) {
        if (folder != root_ || entry.name != kRootRightsFolderName) {
            return false;
        }
        WarnOnce("rootrights", "project '" + project_.name + "': folder '" +
                                   std::string(kRootRightsFolderName) +
                                   "' left out of the scan, its rights file would be the "
                                   "root's (" +
                                   kRootRightsName + ")");
        return true;
    }

    void Visit(const std::string& folder) {
        scanner_.filesInCurrentFolder = 0;
        bool subfolderSeen = false;
        auto entries = scanner_.listFolder(folder);
        if (!entries) {
            // A failure to read is no deletion: the scan keeps what the results showed last.
            const std::string relative = Relative(folder);
            unlisted_.push_back(relative);
            WarnOnce("unlisted:" + relative,
                     "project '" + project_.name + "': folder '" + Utf8OrLatin1(relative) +
                         "' cannot be listed, its last known files are kept in the scan");
            return;
        }
        ListFiles(folder, *entries);
        const std::int32_t filesHere = scanner_.filesInCurrentFolder;
        for (const auto& entry : *entries) {
            if (scanner_.ShouldStop()) {
                break;
            }
            if (IsFolderToVisit(folder, entry)) {
                Visit(platform::JoinPath(folder, entry.name));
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
            if (!entry.isFolder && UploadTempFiles::IsTempName(entry.name)) {
                // Left by an upload that never ended (a crash), unless one is writing it now.
                scanner_.Runtime().UploadTemps().RemoveLeftover(
                    platform::JoinPath(folder, entry.name));
                continue;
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
    std::vector<std::string> unlisted_;
};

// Adds what the users' previous results listed in and below the folders that could not be
// listed, each user with the rights his result showed. A user whose result did not show a
// folder (it could not be read, or he is new) gets the rights the folder's nearest readable
// rights file gives him now: his client may still hold the files, and a folder shown to him
// without them would read as their deletion.
void KeepUnlistedEntries(ProjectScanner& scanner, const std::vector<std::string>& unlisted,
                         ScanListing& listing) {
    if (unlisted.empty()) {
        return;
    }
    const ServerProject& project = scanner.Project();
    std::vector<std::vector<PreviousFolder>> previous;
    std::vector<std::string> order;  // folder names, in the order first met
    for (const auto& user : project.users) {
        previous.push_back(PreviousEntriesBelow(
            ScanResultPath(scanner.Folders(), project.name, user->userName), unlisted));
        for (const PreviousFolder& folder : previous.back()) {
            if (std::find(order.begin(), order.end(), folder.name) == order.end()) {
                order.push_back(folder.name);
            }
        }
    }
    for (const std::string& name : order) {
        std::vector<UserFolderRights> rights(project.users.size());
        std::vector<bool> shown(project.users.size(), false);
        const PreviousFolder* files = nullptr;
        for (std::size_t u = 0; u < previous.size(); ++u) {
            for (const PreviousFolder& folder : previous[u]) {
                if (folder.name == name) {
                    shown[u] = true;
                    rights[u] = UserFolderRights{!folder.invisible, folder.writable};
                    if (!folder.invisible && files == nullptr) {
                        files = &folder;
                    }
                    break;
                }
            }
        }
        if (std::find(shown.begin(), shown.end(), false) != shown.end()) {
            EvaluateFolderRights(project, platform::JoinPath(project.rootPath, name),
                                 scanner.rightsDocument, scanner.userRights);
            for (std::size_t u = 0; u < shown.size(); ++u) {
                if (!shown[u] && u < scanner.userRights.size()) {
                    rights[u] = scanner.userRights[u];
                }
            }
        }
        listing.BeginFolder(name, rights);
        if (files != nullptr) {
            for (const PreviousFile& file : files->files) {
                listing.AddFile(file.name, file.lastWrite);
            }
        }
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

    scanner.reports.BeginScan();
    ScanListing listing(project.users.size());
    // A tenth more than last time: a tree that grew a little is not copied either.
    listing.Reserve(scanner.lastFileCount + scanner.lastFileCount / 10,
                    scanner.lastNameBytes + scanner.lastNameBytes / 10);
    TreeWalk walk(scanner, listing);
    if (!walk.Run()) {
        // Unreadable is not empty: the previous results stay rather than empty ones that
        // would make every client delete its copies.
        if (!scanner.rootFolderMissingReported) {
            scanner.rootFolderMissingReported = true;
            scanner.Log().Warning("project '" + project.name + "' cannot open root folder");
        }
        return false;
    }
    if (scanner.ShouldStop()) {
        return false;
    }
    KeepUnlistedEntries(scanner, walk.Unlisted(), listing);
    scanner.lastFileCount = listing.FileCount();
    scanner.lastNameBytes = listing.NameBytes();
    PublishResults(scanner, listing, walk.TotalSize(), true);
    return true;
}

}  // namespace quillbox::server
