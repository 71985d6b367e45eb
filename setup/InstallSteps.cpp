#include "setup/InstallSteps.h"

#include <algorithm>

#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/SystemError.h"
#include "setup/SetupTexts.h"

namespace quillbox::setup {

void InstallSteps::Report(std::string_view text) const {
    if (callbacks_.progress) {
        callbacks_.progress(text);
    }
}

bool InstallSteps::Reported(bool ok, std::string_view failedText, std::string_view doneText) const {
    Report(ok ? doneText : failedText);
    return ok;
}

bool InstallSteps::ReportedFolder(const std::string& path,
                                  const std::optional<std::string>& failure,
                                  std::string_view failedText, std::string_view doneText) const {
    if (!failure) {
        Report(doneText);
        return true;
    }
    // "FAILED: unable to create root path" and where and why.
    std::string_view head = failedText;
    while (!head.empty() && (head.back() == '\n' || head.back() == ' ')) {
        head.remove_suffix(1);
    }
    Report(std::string(head) + " " + platform::ToNativePath(path) + ": " + *failure + "\n");
    return false;
}

std::optional<std::string> InstallSteps::PrepareFolders(const FolderPlan& plan) const {
    if (!WaitUntilFree(plan.installFolder, texts::kInstallFolderExists) ||
        !WaitUntilFree(plan.rootPath, texts::kRootPathExists)) {
        return std::nullopt;
    }
    const auto copyProgram = [&plan](std::string_view program) {
        return CopyFile(DistributionFile(plan.distributionFolder, "bin", program),
                        platform::JoinPath(plan.installFolder, program));
    };
    const auto copyModuleIfShipped = [&plan, &copyProgram](std::string_view module) {
        return !platform::fs::Exists(DistributionFile(plan.distributionFolder, "bin", module)) ||
               copyProgram(module);
    };
    std::string configFolder = platform::JoinPath(plan.installFolder, "Config");
    if (!ReportedFolder(plan.installFolder, CreateFolderWithParents(plan.installFolder),
                        texts::kInstallFolderFailed, texts::kInstallFolderCreated) ||
        !Reported(std::ranges::all_of(plan.programs, copyProgram) &&
                      std::ranges::all_of(plan.modules, copyModuleIfShipped),
                  texts::kCopyExecutableFailed, plan.programsCopiedText) ||
        !Reported(CreateFolder(configFolder, kPrivateFolderMode), texts::kConfigFolderFailed,
                  texts::kConfigFolderCreated) ||
        !ReportedFolder(plan.rootPath, CreateFolderWithParents(plan.rootPath),
                        texts::kRootPathFailed, texts::kRootPathCreated)) {
        return std::nullopt;
    }
    return configFolder;
}

void InstallSteps::ReportCompleted(const std::vector<std::string>& hints) const {
    for (std::string_view text : {texts::kBlankLine, texts::kCompleted, texts::kBlankLine}) {
        Report(text);
    }
    for (const std::string& hint : hints) {
        Report(hint);
    }
    Report(texts::kBlankLine);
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

std::optional<std::string> InstallSteps::CreateFolderWithParents(const std::string& path) {
    if (path.empty()) {
        return "no folder given";
    }
    const std::string parent(platform::ParentPart(path));
    if (!parent.empty() && !platform::fs::IsFolder(parent)) {
        if (platform::fs::Exists(parent)) {
            return platform::ToNativePath(parent) + " is not a folder";
        }
        if (!platform::fs::CreateFolderPath(parent)) {
            return platform::LastSystemErrorText();
        }
    }
    if (!platform::fs::CreateFolder(path)) {
        return platform::LastSystemErrorText();
    }
    return std::nullopt;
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
    const std::string folder =
        distributionFolder.empty() ? std::string(".") : std::string(distributionFolder);
    return platform::JoinPath(platform::JoinPath(folder, subfolder), name);
}

}  // namespace quillbox::setup
