#include "server/manage/FolderRightsFile.h"

#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "server/rights/EvaluateFolderRights.h"
#include "server/rights/UpdateRightsFromFile.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::server {

namespace fs = platform::fs;

std::optional<FolderRightsLocation> LocateFolderRights(const std::string& root,
                                                       const std::string& folder) {
    std::string relative = folder;
    for (char& c : relative) {
        if (c == '/') {
            c = '\\';
        }
    }
    while (!relative.empty() && relative.front() == '\\') {
        relative.erase(relative.begin());
    }
    while (!relative.empty() && relative.back() == '\\') {
        relative.pop_back();
    }
    FolderRightsLocation where;
    if (relative.empty() || relative == "Rootfolder") {
        where.folderPath = root;
        where.rightsFile = RootRightsPath(root);
        return where;
    }
    // The rights update's own rule, so both forms of change land in the same file.
    where.rightsFile = RightsUpdateTarget(root, relative);
    if (where.rightsFile.empty()) {
        return std::nullopt;
    }
    where.folderPath = platform::JoinPath(root, relative);
    where.depth = 1;
    for (char c : relative) {
        where.depth += c == '\\' ? 1 : 0;
    }
    return where;
}

std::optional<std::vector<GroupFolderRights>> ReadFolderRights(const std::string& rightsFile) {
    XmlConfigDocument doc;
    if (!doc.Load(rightsFile)) {
        return std::nullopt;
    }
    std::vector<GroupFolderRights> groups;
    for (int g = 1;; ++g) {
        const std::string e = "Group" + std::to_string(g);
        GroupFolderRights rights;
        rights.group = doc.GetText({kRightsRoot, e}, "Groupname");
        if (rights.group.empty()) {
            break;
        }
        rights.visible = doc.GetBool({kRightsRoot, e}, "Visible", false);
        rights.write = doc.GetBool({kRightsRoot, e}, "Write", false);
        groups.push_back(std::move(rights));
    }
    return groups;
}

bool WriteFolderRights(const std::string& rightsFile,
                       const std::vector<GroupFolderRights>& groups) {
    // Built beside the target and renamed over it, so that a rights scan running meanwhile
    // never copies a half-written file; the "~" keeps it out of every scan.
    const std::string building = rightsFile + ".new";
    XmlConfigDocument doc;
    bool ok = doc.Create(building, kRightsRoot);
    for (std::size_t k = 0; ok && k < groups.size(); ++k) {
        const std::string e = "Group" + std::to_string(k + 1);
        ok = doc.AppendElement({kRightsRoot}, e) &&
             doc.SetOrAddText({kRightsRoot, e}, "Groupname", groups[k].group) &&
             doc.SetBool({kRightsRoot, e}, "Visible", groups[k].visible) &&
             doc.SetBool({kRightsRoot, e}, "Write", groups[k].write);
    }
    ok = ok && doc.Save() && fs::Move(building, rightsFile);
    if (!ok) {
        fs::Delete(building);
    }
    return ok;
}

}  // namespace quillbox::server
