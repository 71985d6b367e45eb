#include "server/projects/ProjectRootPreparation.h"

#include "platform/FileSystem.h"
#include "server/model/ServerConfiguration.h"
#include "server/model/ServerPaths.h"
#include "server/rights/EvaluateFolderRights.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::server {

void PrepareProjectRoots(const ServerSettings& settings, ProjectList& projects,
                         XmlConfigDocument& configuration, const std::string& defaultRightsPath) {
    if (settings.customerInstallation) {
        return;
    }
    bool changed = false;
    int n = 0;
    for (const auto& project : projects) {
        ++n;
        const std::string root = ServerPaths{}.StandardProjectRoot(n);
        if (project->rootPath != root) {
            project->rootPath = root;
            configuration.SetText({kServerConfigRoot, project->elementName}, "Rootpath", root);
            changed = true;
        }
        platform::fs::CreateFolderPath(root);
        const std::string rights = RootRightsPath(root);
        if (!platform::fs::Exists(rights)) {
            // A missing default leaves the root invisible until the administrator adds one.
            platform::fs::CopyFile(defaultRightsPath, rights, false);
        }
    }
    if (changed) {
        // The configuration holds password hashes.
        if (configuration.FileMode() == 0) {
            configuration.SetFileMode(0600);
        }
        configuration.Save();
    }
}

}  // namespace quillbox::server
