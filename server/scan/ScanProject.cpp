#include "server/scan/ScanProject.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "protocol/NameRule.h"
#include "server/model/ProjectScanner.h"
#include "server/model/ScanResultFiles.h"
#include "server/rights/EvaluateFolderRights.h"
#include "server/scan/FolderReader.h"
#include "server/scan/PreviousEntries.h"
#include "server/scan/ProjectTree.h"
#include "server/scan/PublishResults.h"
#include "server/scan/ScanListing.h"

namespace quillbox::server {

namespace {

namespace fs = platform::fs;

// Fills in what the users' previous results listed in and below the folders that could not be
// listed and that this run of the server has not seen yet, each user with the rights his result
// showed. A user whose result did not show a folder (it could not be read, or he is new) gets
// the rights the folder's nearest readable rights file gives him now: his client may still hold
// the files, and a folder shown to him without them would read as their deletion.
void KeepUnlistedEntries(ProjectScanner& scanner, const std::vector<std::string>& unlisted,
                         FolderNode& tree) {
    if (unlisted.empty()) {
        return;
    }
    const ServerProject& project = scanner.Project();
    std::vector<std::vector<PreviousFolder>> previous;
    std::vector<std::string> order;  // folder names, in the order first met
    for (const auto& user : project.users) {
        // The result in UTF-8 names holds every name; the old wire's stands in until there is
        // one.
        std::string path = Utf8ScanResultPath(scanner.Folders(), project.name, user->userName);
        if (!fs::IsFile(path)) {
            path = ScanResultPath(scanner.Folders(), project.name, user->userName);
        }
        previous.push_back(PreviousEntriesBelow(path, unlisted));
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
        FolderNode& node = FolderAt(tree, name);
        node.unlisted = true;
        node.rights = std::move(rights);
        node.files.clear();
        node.elementWithoutFiles = files == nullptr;
        if (files != nullptr) {
            for (const PreviousFile& file : files->files) {
                node.files.push_back(
                    TreeFile{file.name, file.lastWrite, 0,
                             protocol::FileTravels(name, file.name, protocol::NameRule::OldWire)});
            }
        }
    }
}

}  // namespace

void PublishTree(ProjectScanner& scanner, bool fullWalk) {
    const TreeTotals totals = CountTree(*scanner.tree);
    ScanListing listing(scanner.Project().users.size());
    // A tenth more than last time: a tree that grew a little is not copied either.
    listing.Reserve(totals.files + totals.files / 10, totals.nameBytes + totals.nameBytes / 10);
    const std::uint64_t oldWireSize = ListTree(*scanner.tree, listing);
    PublishResults(scanner, listing, {totals.size, oldWireSize}, fullWalk);
}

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
    FolderReader reader(scanner);
    auto tree = std::make_unique<FolderNode>();
    reader.ReadSubtree(*tree, std::string(), scanner.tree.get(), true);
    if (tree->unlisted) {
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
    KeepUnlistedEntries(scanner, reader.Unlisted(), *tree);
    scanner.tree = std::move(tree);
    PublishTree(scanner, true);
    return true;
}

}  // namespace quillbox::server
