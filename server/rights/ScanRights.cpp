#include "server/rights/ScanRights.h"

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "common/text/Text.h"
#include "platform/Path.h"
#include "protocol/NameRule.h"
#include "server/model/ProjectScanner.h"
#include "server/rights/EvaluateFolderRights.h"

namespace quillbox::server {

namespace {

namespace fs = platform::fs;
using Entries = std::vector<fs::DirEntry>;

constexpr std::string_view kCopySuffix = ".xml.copy";

// A name that cannot travel is left out of the scans, so it needs no rights file; and a "\" in
// it would otherwise form a path into another folder. Names beginning with "~" are the
// system's (an upload's temporary file is one, and empty while it starts). An empty file is
// walked as a folder but holds nothing: a rights file made for it would only wait to give a
// folder of that name, made later, rights that are not its parent's.
bool RightsCandidate(const fs::DirEntry& entry) {
    return entry.isFolder && WalkedAsFolder(entry) &&
           protocol::NameTravels(entry.name, protocol::NameRule::Utf8) &&
           !entry.name.starts_with('~');
}

std::string RightsFileName(const std::string& folderName) {
    return "~" + folderName + ".xml";
}

// The last-write times of the rights files that lie in one folder, taken from its listing, so
// that comparing them costs no further look at the disk.
class RightsFileTimes {
  public:
    explicit RightsFileTimes(const Entries& entries) {
        for (const auto& entry : entries) {
            if (!entry.isFolder && entry.name.starts_with('~') && entry.name.ends_with(".xml")) {
                times_.emplace(entry.name, entry.lastWrite);
            }
        }
    }
    // nullopt when the folder's listing holds no such file.
    std::optional<platform::FileTime> Of(const std::string& folderName) const {
        const auto it = times_.find(RightsFileName(folderName));
        if (it == times_.end()) {
            return std::nullopt;
        }
        return it->second;
    }

  private:
    std::unordered_map<std::string, platform::FileTime> times_;
};

// The copy keeps the source's last-write time, so it never looks newer than its source and
// never counts as a change by itself. It goes through a private name, so a copy cut short
// never leaves a half rights file (which would hide the folder) under the real name.
bool CopyRights(const std::string& from, const std::string& to) {
    const std::string partial = to + ".copy";  // ends in kCopySuffix
    if (!fs::CopyFile(from, partial, true)) {
        fs::Delete(partial);
        return false;
    }
    if (!fs::Move(partial, to)) {
        fs::Delete(partial);
        return false;
    }
    return true;
}

// Copies are made under the rights lock, so a private copy name seen here was left by a crash.
void RemoveCutCopies(const std::string& folder, const Entries& entries) {
    for (const auto& entry : entries) {
        if (!entry.isFolder && entry.name.starts_with('~') && entry.name.ends_with(kCopySuffix)) {
            fs::Delete(platform::JoinPath(folder, entry.name));
        }
    }
}

// Descends into folder, whose rights file is parentRights with the last-write time parentTime
// (nullopt when it is missing). A child's rights file is copied from its parent's when it is
// missing, and refreshed when the parent's rights file is newer than the child's: an
// administrator's or the rights update's own file stays until its parent's rights change.
void Descend(const ProjectScanner& scanner, const std::string& parentRights,
             std::optional<platform::FileTime> parentTime, const std::string& folder) {
    const auto entries = scanner.listFolder(folder);
    if (!entries) {
        return;
    }
    const RightsFileTimes times(*entries);
    RemoveCutCopies(folder, *entries);
    for (const auto& child : *entries) {
        if (scanner.ShouldStop()) {
            return;
        }
        if (!RightsCandidate(child)) {
            continue;
        }
        const std::string childRights = platform::JoinPath(folder, RightsFileName(child.name));
        std::optional<platform::FileTime> childTime = times.Of(child.name);
        if (!childTime && fs::Exists(childRights)) {
            childTime = fs::GetLastWriteTime(childRights);  // not listed: a link, say
        }
        const bool stale = parentTime && childTime && *parentTime > *childTime;
        if ((!childTime || stale) && parentTime && CopyRights(parentRights, childRights)) {
            childTime = parentTime;
        }
        Descend(scanner, childRights, childTime, platform::JoinPath(folder, child.name));
    }
}

}  // namespace

void ScanRightsBelow(ProjectScanner& scanner, const std::string& parentPath,
                     const std::string& childName) {
    const ProjectRuntime::RightsHold hold(scanner.Runtime());
    const ServerProject& project = scanner.Project();
    const std::string& root = project.rootPath;
    const std::string rootRights = RootRightsPath(root);
    if (!project.userPrivileges || !protocol::NameTravels(childName, protocol::NameRule::Utf8) ||
        childName.starts_with('~') || !fs::IsFile(rootRights)) {
        return;  // the full rights scan reports a missing root rights file
    }
    const std::string childRights = platform::JoinPath(parentPath, RightsFileName(childName));
    const std::string child = platform::JoinPath(parentPath, childName);
    if (!fs::IsFolder(child)) {
        return;
    }
    std::optional<platform::FileTime> childTime;
    if (fs::Exists(childRights)) {
        childTime = fs::GetLastWriteTime(childRights);
    }
    if (parentPath == root) {
        // First level: created from the root's file, never refreshed.
        if (!childTime && CopyRights(rootRights, childRights)) {
            childTime = fs::GetLastWriteTime(childRights);
        }
    } else {
        const std::string parentRights = FolderRightsPath(project, parentPath);
        std::optional<platform::FileTime> parentTime;
        if (!parentRights.empty() && fs::Exists(parentRights)) {
            parentTime = fs::GetLastWriteTime(parentRights);
        }
        const bool stale = parentTime && childTime && *parentTime > *childTime;
        if ((!childTime || stale) && parentTime && CopyRights(parentRights, childRights)) {
            childTime = parentTime;
        }
    }
    Descend(scanner, childRights, childTime, child);
}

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
    const auto entries = scanner.listFolder(root);
    if (!entries) {
        return;
    }
    const RightsFileTimes times(*entries);
    RemoveCutCopies(root, *entries);
    // First level: created from the root's file, never refreshed.
    for (const auto& entry : *entries) {
        if (scanner.ShouldStop()) {
            return;
        }
        if (!RightsCandidate(entry)) {
            continue;
        }
        const std::string rights = platform::JoinPath(root, RightsFileName(entry.name));
        std::optional<platform::FileTime> time = times.Of(entry.name);
        if (!time && !fs::Exists(rights)) {
            if (CopyRights(rootRights, rights)) {
                time = fs::GetLastWriteTime(rights);
            }
        } else if (!time) {
            time = fs::GetLastWriteTime(rights);
        }
        Descend(scanner, rights, time, platform::JoinPath(root, entry.name));
    }
}

}  // namespace quillbox::server
