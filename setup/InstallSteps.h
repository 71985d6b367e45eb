// The steps both installations share: reporting, the Retry/Cancel wait for a free path, and
// folder and file creation that never follows a symbolic link. One installation thread.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "setup/InstallCallbacks.h"

namespace quillbox::setup {

// Folders holding keys or password hashes, and the files themselves.
inline constexpr unsigned kPrivateFolderMode = 0700;
inline constexpr unsigned kPrivateFileMode = 0600;

// What the opening steps of an installation lay out.
struct FolderPlan {
    const std::string& installFolder;
    const std::string& rootPath;
    std::string_view distributionFolder;
    std::span<const std::string_view> programs;  // from the distribution's bin folder
    // The programs' front-end modules, copied from bin as well when the distribution holds them
    // (GUI builds); without them the programs run headless only.
    std::span<const std::string_view> modules = {};
    std::string_view programsCopiedText;  // reported once every program is copied
};

class InstallSteps {
  public:
    explicit InstallSteps(const InstallCallbacks& callbacks) : callbacks_(callbacks) {}

    void Report(std::string_view text) const;

    // Reports doneText after a step that succeeded and failedText after one that failed;
    // returns ok, so that an installation stops at its first failed step.
    bool Reported(bool ok, std::string_view failedText, std::string_view doneText) const;
    // As Reported, for a folder: a failure names the folder and the reason.
    bool ReportedFolder(const std::string& path, const std::optional<std::string>& failure,
                        std::string_view failedText, std::string_view doneText) const;

    // The opening both installations share: wait until the install folder and the root path are
    // free, create the install folder, copy the programs (and the modules the distribution
    // holds) into it, create its private Config
    // folder, then the root path. The Config folder, or nothing once a step has stopped.
    std::optional<std::string> PrepareFolders(const FolderPlan& plan) const;

    // The closing texts of a completed installation around the front end's hints.
    void ReportCompleted(const std::vector<std::string>& hints) const;

    // True once nothing exists at path; false when the user answers Cancel. A symbolic link
    // counts as existing even when it points nowhere, so an installation never goes through one.
    bool WaitUntilFree(const std::string& path, std::string_view question) const;

    // One level, the parent must exist; fails on anything already there (links included).
    static bool CreateFolder(const std::string& path, unsigned mode = 0777);
    // Creates the missing parents first; the last level as CreateFolder. Nothing when created,
    // otherwise the system's reason.
    static std::optional<std::string> CreateFolderWithParents(const std::string& path);
    // Overwrites the target. CopyFile keeps the source's permission bits (programs stay
    // executable); CopyPrivateFile leaves the copy readable by its owner only.
    static bool CopyFile(const std::string& from, const std::string& to);
    static bool CopyPrivateFile(const std::string& from, const std::string& to);

  private:
    const InstallCallbacks& callbacks_;
};

// "%s\bin\%s" or "%s\config\%s" of the distribution folder ("" is the working directory).
std::string DistributionFile(std::string_view distributionFolder, std::string_view subfolder,
                             std::string_view name);

}  // namespace quillbox::setup
