#include "setup/RootPathRule.h"

#include "platform/Path.h"

namespace quillbox::setup {

std::string RootPathRule::InstallFolderFor(std::string_view chosenFolder) const {
    return platform::JoinPath(chosenFolder, productFolder_);
}

void RootPathRule::Apply(const std::string& installFolder, std::string& rootPath) {
    if (!installFolder.empty() && installFolder != remembered_) {
        rootPath = platform::JoinPath(installFolder, "Rootfolder");
    }
    remembered_ = installFolder;
}

void RootPathRule::Choose(std::string_view chosenFolder, std::string& installFolder,
                          std::string& rootPath) {
    installFolder = InstallFolderFor(chosenFolder);
    Apply(installFolder, rootPath);
}

}  // namespace quillbox::setup
