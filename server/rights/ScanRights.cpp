#include "server/rights/ScanRights.h"

#include <mutex>
#include <string>

#include "common/text/Text.h"
#include "server/model/ProjectScanner.h"
#include "server/rights/EvaluateFolderRights.h"

namespace quillbox::server {

namespace {

namespace fs = platform::fs;

// A name that cannot travel is left out of the scans, so it needs no rights file; and a "\" in
// it would otherwise form a path into another folder.
bool RightsCandidate(const fs::DirEntry& entry) {
    return WalkedAsFolder(entry) && NameCanTravel(entry.name);
}

void Descend(const ProjectScanner& scanner, const std::string& parentRights,
             platform::FileTime parentTime, const std::string& folder) {
    const auto entries = fs::ListFolder(folder);
    if (!entries) {
        return;
    }
    for (const auto& child : *entries) {
        if (scanner.ShouldStop()) {
            return;
        }
        if (!RightsCandidate(child)) {
            continue;
        }
        const std::string childRights = folder + "\\~" + child.name + ".xml";
        // Refreshed whenever the folder holding it changed after the folder it describes.
        if (!fs::Exists(childRights) || parentTime > child.lastWrite) {
            fs::CopyFile(parentRights, childRights, true);
        }
        Descend(scanner, childRights, child.lastWrite, folder + "\\" + child.name);
    }
}

}  // namespace

void ScanRights(ProjectScanner& scanner) {
    const ProjectRuntime::RightsHold hold(scanner.Runtime());
    const ServerProject& project = scanner.Project();
    if (!project.userPrivileges) {
        return;
    }
    const std::string root = project.rootPath;
    const std::string rootRights = RootRightsPath(root);
    if (!fs::IsFile(rootRights)) {
        if (!scanner.rootRightsMissingReported) {
            scanner.rootRightsMissingReported = true;
            scanner.Log().Warning("project '" + project.name +
                                  "' cannot open root XML user right file '~RootRights.xml'");
        }
        return;
    }
    scanner.rootRightsMissingReported = false;
    const auto entries = fs::ListFolder(root);
    if (!entries) {
        return;
    }
    // First level: created from the root's file, never refreshed.
    for (const auto& entry : *entries) {
        if (!RightsCandidate(entry)) {
            continue;
        }
        const std::string rights = root + "\\~" + entry.name + ".xml";
        if (!fs::Exists(rights)) {
            fs::CopyFile(rootRights, rights, false);
        }
    }
    for (const auto& entry : *entries) {
        if (scanner.ShouldStop()) {
            return;
        }
        if (!RightsCandidate(entry)) {
            continue;
        }
        Descend(scanner, root + "\\~" + entry.name + ".xml", entry.lastWrite,
                root + "\\" + entry.name);
    }
}

}  // namespace quillbox::server
