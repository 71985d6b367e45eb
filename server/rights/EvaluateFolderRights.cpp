#include "server/rights/EvaluateFolderRights.h"

#include <algorithm>

#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::server {

std::string RootRightsPath(std::string_view rootPath) {
    return platform::JoinPath(rootPath, kRootRightsName);
}

std::string FolderRightsPath(const ServerProject& project, std::string_view folder) {
    if (folder == project.rootPath) {
        return RootRightsPath(project.rootPath);
    }
    const std::string_view parent = platform::ParentPart(folder);
    const std::string_view name = platform::LastPart(folder);
    if (name.empty() || parent.size() == folder.size()) {
        return {};
    }
    if (parent.empty() && (folder.empty() || !platform::IsSeparator(folder.front()))) {
        return {};  // a bare name has no parent folder to hold its rights file
    }
    return platform::JoinPath(parent, "~" + std::string(name) + ".xml");
}

std::string InheritedRightsPath(const ServerProject& project, std::string_view folder) {
    const std::string_view root = project.rootPath;
    std::string path = FolderRightsPath(project, folder);
    // A folder without a rights file takes its nearest ancestor's until the rights scan copies
    // it; an existing file that cannot be read still grants nothing.
    while (!path.empty() && folder.size() > root.size() && folder.starts_with(root) &&
           platform::IsSeparator(folder[root.size()]) && !platform::fs::Exists(path)) {
        folder = platform::ParentPart(folder);
        path = FolderRightsPath(project, folder);
    }
    return path;
}

namespace {

void GrantAll(std::vector<UserFolderRights>& rights, bool on) {
    for (auto& r : rights) {
        r.visible = on;
        r.writable = on;
    }
}

}  // namespace

void EvaluateFolderRights(const ServerProject& project, std::string_view folder,
                          XmlConfigDocument& document, std::vector<UserFolderRights>& rights) {
    rights.assign(project.users.size(), UserFolderRights{});
    if (!project.userPrivileges) {
        GrantAll(rights, true);
        return;
    }
    const std::string path = InheritedRightsPath(project, folder);
    if (path.empty() || !document.Load(path)) {
        GrantAll(rights, false);
        return;
    }
    for (int g = 1;; ++g) {
        const std::string group = "Group" + std::to_string(g);
        const std::string name = document.GetText({kRightsRoot, group}, "Groupname");
        if (name.empty()) {
            break;
        }
        const bool visible = document.GetBool({kRightsRoot, group}, "Visible", false);
        const bool writable = document.GetBool({kRightsRoot, group}, "Write", false);
        if (!visible && !writable) {
            continue;
        }
        for (std::size_t i = 0; i < project.users.size(); ++i) {
            const auto& names = project.users[i]->groupNames;
            if (std::find(names.begin(), names.end(), name) == names.end()) {
                continue;
            }
            rights[i].visible = rights[i].visible || visible;
            rights[i].writable = rights[i].writable || writable;
        }
    }
}

UserFolderRights EvaluateUserFolderRights(const ServerProject& project, const ServerUser& user,
                                          std::string_view folder) {
    XmlConfigDocument document;
    std::vector<UserFolderRights> rights;
    EvaluateFolderRights(project, folder, document, rights);
    for (std::size_t i = 0; i < project.users.size(); ++i) {
        if (project.users[i].get() == &user) {
            return rights[i];
        }
    }
    return {};
}

}  // namespace quillbox::server
