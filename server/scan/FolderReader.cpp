#include "server/scan/FolderReader.h"

#include "common/text/Text.h"
#include "platform/Path.h"
#include "protocol/NameRule.h"
#include "protocol/wire/Payloads.h"
#include "protocol/wire/TransferNames.h"
#include "server/model/ProjectScanner.h"
#include "server/rights/EvaluateFolderRights.h"
#include "server/rights/RootRightsFolder.h"
#include "server/rights/ScanRights.h"

namespace quillbox::server {

namespace fs = platform::fs;

FolderReader::FolderReader(ProjectScanner& scanner)
    : scanner_(scanner), project_(scanner.Project()) {}

std::string FolderReader::PathOf(const std::string& relative) const {
    return relative.empty() ? project_.rootPath : platform::JoinPath(project_.rootPath, relative);
}

void FolderReader::WarnOnce(const std::string& key, const std::string& text) {
    if (scanner_.reports.FirstTime(key)) {
        scanner_.Log().Warning(text);
    }
}

// A name that cannot travel, or is too long for the requests that would carry it, is left out,
// so that no client ever sees it mangled or fails on it. One the own protocol's UTF-8 names
// carry but the old wire does not is listed, and left out of the old wire's results only
// (ProjectTree's ListTree); its Warning says so, once for a folder and what it holds.
bool FolderReader::CanTravel(const std::string& relative, const fs::DirEntry& entry) {
    using protocol::NameRule;
    const std::string where = platform::JoinPath(relative, entry.name);
    const std::string wireFolder =
        relative.empty() ? std::string(protocol::kRootFolderName) : relative;
    const bool isFolder = WalkedAsFolder(entry);
    // A folder whose path leaves no room for a one-letter file name holds nothing that could
    // travel, and so neither does anything below it.
    const auto travels = [&](NameRule rule) {
        return isFolder ? protocol::NameTravels(entry.name, rule) &&
                              protocol::FileTravels(where, "x", rule)
                        : protocol::FileTravels(wireFolder, entry.name, rule);
    };
    if (!travels(NameRule::Utf8)) {
        WarnOnce("name:" + where, "project '" + project_.name + "': '" + Utf8OrLatin1(where) +
                                      "' left out of the scan, its name cannot travel");
        return false;
    }
    if (protocol::FolderTravels(wireFolder, NameRule::OldWire) && !travels(NameRule::OldWire)) {
        WarnOnce("name:" + where,
                 "project '" + project_.name + "': '" + where +
                     "' left out of the old wire's scan results, its name cannot travel there");
    }
    return true;
}

// Real folders only: a file walked as a folder (its length a multiple of 4 GiB, or 0) holds
// nothing to descend into.
bool FolderReader::IsFolderToVisit(const std::string& relative, const fs::DirEntry& entry) {
    return entry.isFolder && WalkedAsFolder(entry) && CanTravel(relative, entry) &&
           !SharesRootRights(relative, entry);
}

// Its rights would be the root's; and were it removed as empty, the root's rights file would go
// with it.
bool FolderReader::SharesRootRights(const std::string& relative, const fs::DirEntry& entry) {
    if (!relative.empty() || entry.name != kRootRightsFolderName) {
        return false;
    }
    WarnOnce("rootrights", "project '" + project_.name + "': folder '" +
                               std::string(kRootRightsFolderName) +
                               "' left out of the scan, its rights file would be the root's (" +
                               kRootRightsName + ")");
    return true;
}

void FolderReader::ReportUnlisted(const std::string& relative) {
    // A failure to read is no deletion: the scan keeps what the results showed last.
    WarnOnce("unlisted:" + relative, "project '" + project_.name + "': folder '" +
                                         Utf8OrLatin1(relative) +
                                         "' cannot be listed, its last known files are kept in "
                                         "the scan");
}

std::optional<std::vector<std::string>> FolderReader::ReadFolder(FolderNode& node,
                                                                 const std::string& relative) {
    const std::string path = PathOf(relative);
    const std::string wireFolder =
        relative.empty() ? std::string(protocol::kRootFolderName) : relative;
    auto entries = scanner_.listFolder(path);
    if (!entries) {
        return std::nullopt;
    }
    node.files.clear();
    node.unlisted = false;
    node.elementWithoutFiles = false;
    std::vector<std::string> subfolders;
    for (const auto& entry : *entries) {
        if (scanner_.ShouldStop()) {
            break;
        }
        if (!entry.isFolder && UploadTempFiles::IsTempName(entry.name)) {
            // Left by an upload that never ended (a crash), unless one is writing it now.
            scanner_.Runtime().UploadTemps().RemoveLeftover(platform::JoinPath(path, entry.name));
            continue;
        }
        if (WalkedAsFolder(entry)) {
            if (IsFolderToVisit(relative, entry)) {
                subfolders.push_back(entry.name);
            }
            continue;
        }
        if (entry.name.front() == '~' || !CanTravel(relative, entry)) {
            continue;
        }
        node.files.push_back(
            TreeFile{entry.name, entry.lastWrite, entry.size,
                     protocol::FileTravels(wireFolder, entry.name, protocol::NameRule::OldWire)});
    }
    if (node.files.empty()) {
        node.rights.clear();
    } else {
        // Rights matter only for a folder that lists files, so they are read here.
        EvaluateFolderRights(project_, path, scanner_.rightsDocument, scanner_.userRights);
        node.rights = scanner_.userRights;
    }
    return subfolders;
}

bool FolderReader::ReadSubtree(FolderNode& node, const std::string& relative,
                               const FolderNode* previous, bool removeEmpty) {
    const auto subfolders = ReadFolder(node, relative);
    if (!subfolders) {
        if (relative.empty()) {
            node.unlisted = true;  // the caller reports the root
            return true;
        }
        ReportUnlisted(relative);
        if (previous != nullptr) {
            std::unique_ptr<FolderNode> kept = previous->Copy();
            node.files = std::move(kept->files);
            node.rights = std::move(kept->rights);
            node.children = std::move(kept->children);
            node.elementWithoutFiles = kept->elementWithoutFiles;
        } else {
            unlisted_.push_back(relative);
        }
        node.unlisted = true;
        return true;
    }
    bool subfolderSeen = false;
    for (const std::string& name : *subfolders) {
        if (scanner_.ShouldStop()) {
            break;
        }
        subfolderSeen = true;
        auto child = std::make_unique<FolderNode>();
        child->name = name;
        if (ReadSubtree(*child, ChildRelative(relative, name),
                        previous != nullptr ? previous->Child(name) : nullptr, removeEmpty)) {
            node.children.push_back(std::move(child));
        }
    }
    if (removeEmpty && !relative.empty() && !subfolderSeen && node.files.empty() &&
        project_.deleteEmptyFolders && !scanner_.ShouldStop()) {
        // rmdir: only a really empty folder goes, never a file walked as a folder.
        const std::string path = PathOf(relative);
        if (fs::RemoveEmptyFolder(path)) {
            fs::Delete(FolderRightsPath(project_, path));
            return false;
        }
    }
    return true;
}

void FolderReader::EvaluateRights(FolderNode& node, const std::string& relative, bool deep) {
    if (!node.files.empty() && !node.unlisted) {
        EvaluateFolderRights(project_, PathOf(relative), scanner_.rightsDocument,
                             scanner_.userRights);
        node.rights = scanner_.userRights;
    }
    if (deep) {
        for (const auto& child : node.children) {
            EvaluateRights(*child, ChildRelative(relative, child->name), true);
        }
    }
}

}  // namespace quillbox::server
