#include "setup/RootPathRule.h"

#include "platform/Path.h"

namespace quillbox::setup {
namespace {

// "%s\%s" for a folder written with "\" only (Windows style); "/" for any other, as the folder
// chooser and Linux users write them, so that a path shown in a field never mixes both.
std::string JoinLike(std::string_view folder, std::string_view name) {
    std::string joined = platform::JoinPath(folder, name);
    const bool backslashesOnly =
        folder.find('\\') != std::string_view::npos && folder.find('/') == std::string_view::npos;
    const std::size_t seam = joined.size() - name.size() - 1;
    if (!backslashesOnly && joined[seam] == '\\') {
        joined[seam] = '/';
    }
    return joined;
}

}  // namespace

std::string RootPathRule::InstallFolderFor(std::string_view chosenFolder) const {
    return JoinLike(chosenFolder, productFolder_);
}

void RootPathRule::Apply(const std::string& installFolder, std::string& rootPath) {
    if (!installFolder.empty() && installFolder != remembered_) {
        rootPath = JoinLike(installFolder, "Rootfolder");
    }
    remembered_ = installFolder;
}

void RootPathRule::Choose(std::string_view chosenFolder, std::string& installFolder,
                          std::string& rootPath) {
    installFolder = InstallFolderFor(chosenFolder);
    Apply(installFolder, rootPath);
}

}  // namespace quillbox::setup
