#include "server/rights/UpdateRightsFromFile.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "common/text/Text.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "server/admin/ConfigurationBackup.h"
#include "server/rights/EvaluateFolderRights.h"
#include "server/rights/RootRightsFolder.h"
#include "xmlconfig/XmlConfigDocument.h"
#include "xmlconfig/XmlStreamWriter.h"

namespace quillbox::server {

namespace {

namespace fs = platform::fs;

struct GroupRights {
    std::string name;
    bool visible = false;
    bool write = false;
};

bool SafePart(std::string_view part) {
    return !part.empty() && part != "." && part != ".." &&
           part.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// The same bytes as a document made with Create and saved, but the old file is replaced only
// once the new one is complete.
bool WriteRightsFile(const std::string& target, const std::vector<GroupRights>& groups) {
    XmlStreamWriter writer;
    if (!writer.Open(target)) {
        return false;
    }
    writer.StartElement(kRightsRoot);
    for (std::size_t k = 0; k < groups.size(); ++k) {
        writer.StartElement("Group" + std::to_string(k + 1));
        writer.TextElement("Groupname", groups[k].name);
        writer.TextElement("Visible", groups[k].visible ? "true" : "false");
        writer.TextElement("Write", groups[k].write ? "true" : "false");
        writer.EndElement();
    }
    writer.EndElement();
    return writer.Commit();
}

}  // namespace

std::string RightsUpdateTarget(const std::string& rootPath, const std::string& folderName) {
    if (folderName == "Rootfolder") {
        return RootRightsPath(rootPath);
    }
    std::vector<std::string_view> parts;
    std::string_view rest(folderName);
    for (;;) {
        const std::size_t sep = rest.find('\\');
        const std::string_view part = rest.substr(0, sep);
        if (!SafePart(part)) {
            return {};
        }
        parts.push_back(part);
        if (sep == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(sep + 1);
    }
    std::string parent = rootPath;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        parent += "\\";
        parent += parts[i];
        if (fs::IsSymlink(parent)) {
            return {};
        }
    }
    std::string target = platform::JoinPath(parent, "~" + std::string(parts.back()) + ".xml");
    if (fs::IsSymlink(target) || !platform::StaysInsideRoot(rootPath, target)) {
        return {};
    }
    return target;
}

void UpdateRightsFromFile(const std::string& uploadedPath, const ProjectRuntimeTable& projects,
                          const ServerPaths& folders, const LogTarget& log,
                          const platform::Clock& clock) {
    XmlConfigDocument upload;
    if (!upload.Load(uploadedPath)) {
        return;
    }
    const std::string projectName = upload.GetText({kRightsRoot}, "Projectname");
    std::shared_ptr<ProjectRuntime> runtime;
    for (int i = 0; i < projects.Length() && !projectName.empty(); ++i) {
        if (projects.At(i)->Project().name == projectName) {
            runtime = projects.At(i);
            break;
        }
    }
    if (!runtime) {
        return;
    }
    const std::string root = runtime->Project().rootPath;
    // Every file of one update gets the same time: the rights scan refreshes a folder's file
    // only from a newer parent file, so the order of the folders in the upload cannot make a
    // parent written later replace its child's new rights. One lock for the whole update, so
    // that no rights scan sees it half done.
    const platform::FileTime updateTime = platform::NowFileTime();
    {
        const ProjectRuntime::RightsHold hold(*runtime);
        for (int f = 1;; ++f) {
            const std::string folder = "Folder" + std::to_string(f);
            const std::string folderName = upload.GetText({kRightsRoot, folder}, "Foldername");
            if (folderName.empty()) {
                break;
            }
            std::vector<GroupRights> groups;
            for (int g = 1;; ++g) {
                const std::string group = "Group" + std::to_string(g);
                GroupRights rights;
                rights.name = upload.GetText({kRightsRoot, folder, group}, "Groupname");
                if (rights.name.empty()) {
                    break;
                }
                rights.visible = upload.GetBool({kRightsRoot, folder, group}, "Visible", false);
                rights.write = upload.GetBool({kRightsRoot, folder, group}, "Write", false);
                groups.push_back(std::move(rights));
            }
            if (groups.empty()) {
                continue;
            }
            const std::string target = RightsUpdateTarget(root, folderName);
            if (folderName == kRootRightsFolderName) {
                log.Warning("user rights for folder '" + folderName +
                            "' not applied: its rights file would be the root's (" +
                            kRootRightsName + ")");
            } else if (target.empty()) {
                log.Warning("user rights for folder '" + PrintableForLog(folderName) +
                            "' not applied: parts must be separated by \"\\\" and stay inside "
                            "the project's root");
            } else if (WriteRightsFile(target, groups)) {
                fs::SetLastWriteTime(target, updateTime);
            }
        }
    }
    fs::CreateFolderPath(folders.backup, 0700);
    const std::string backup =
        ConfigurationBackup::FreeName(folders.backup, clock.Now(), "UserRigths.xml");
    // The upload goes only once its copy is safe in the backup folder.
    if (!backup.empty() && fs::CopyFile(uploadedPath, backup, false)) {
        fs::Delete(uploadedPath);
    }
    log.Warning("user rights updated");
}

}  // namespace quillbox::server
