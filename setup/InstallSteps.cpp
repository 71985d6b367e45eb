#include "setup/InstallSteps.h"

#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace quillbox::setup {

void InstallSteps::Report(std::string_view text) const {
    if (callbacks_.progress) {
        callbacks_.progress(text);
    }
}

bool InstallSteps::WaitUntilFree(const std::string& path, std::string_view question) const {
    while (platform::fs::Exists(path) || platform::fs::IsSymlink(path)) {
        if (!callbacks_.askRetry || callbacks_.askRetry(question) != RetryAnswer::Retry) {
            return false;
        }
    }
    return true;
}

bool InstallSteps::CreateFolder(const std::string& path, unsigned mode) {
    if (path.empty() || !platform::fs::CreateFolder(path, mode)) {
        return false;
    }
    // The creation mode passes through the umask; private folders must end up exactly private.
    return mode == 0777 || platform::fs::SetMode(path, mode);
}

bool InstallSteps::CopyFile(const std::string& from, const std::string& to) {
    return platform::fs::IsFile(from) && platform::fs::CopyFile(from, to, true);
}

bool InstallSteps::CopyPrivateFile(const std::string& from, const std::string& to) {
    return platform::fs::IsFile(from) && platform::fs::CopyFile(from, to, true) &&
           platform::fs::SetMode(to, kPrivateFileMode);
}

std::string DistributionFile(std::string_view distributionFolder, std::string_view subfolder,
                             std::string_view name) {
    const std::string folder = distributionFolder.empty() ? std::string(".")
                                                           : std::string(distributionFolder);
    return platform::JoinPath(platform::JoinPath(folder, subfolder), name);
}

}  // namespace quillbox::setup
