#include "client/sync/LocalSteps.h"

#include "client/versions/LocalVersions.h"

#include "platform/BelowRoot.h"
#include "platform/Path.h"
#include "platform/SystemError.h"
#include "platform/WriteLockProbe.h"
#include "protocol/wire/TransferNames.h"

namespace quillbox::client {

LocalSteps::LocalSteps(std::string root, std::string projectName, LogTarget log,
                       LocalVersions* versions)
    : root_(std::move(root)),
      projectName_(std::move(projectName)),
      log_(std::move(log)),
      versions_(versions) {}

std::string LocalSteps::LocalPath(const std::string& folder, const std::string& file) const {
    return protocol::ProjectFilePath(root_, folder, file);
}

std::string LocalSteps::LocalFolder(const std::string& folder) const {
    return folder == protocol::kRootFolderName ? root_ : platform::JoinPath(root_, folder);
}

bool LocalSteps::StaysInsideRoot(const std::string& folder) const {
    return protocol::FolderAvoidsLinks(root_, folder);
}

bool LocalSteps::IsLocked(const std::string& folder, const std::string& file) {
    // TextFile::IsInUse's answer in half the system calls: every file is tested twice a cycle.
    return platform::fs::CannotOpenExclusiveForWrite(LocalPath(folder, file));
}

bool LocalSteps::PrepareFolder(const std::string& folder) {
    const std::string path = LocalFolder(folder);
    TextFile::CreateFolderPath(path);
    return TextFile::PathExists(path);
}

bool LocalSteps::DeleteLocally(const std::string& folder, const std::string& file) {
    const std::string path = LocalPath(folder, file);
    if (versions_ != nullptr) {
        if (!versions_->KeepDeleted(folder, file, path)) {
            return false;
        }
    } else if (TextFile::Exists(path) && !platform::fs::DeleteBelow(root_, path)) {
        // Removed from the root without following a link: behind one swapped in, nothing goes.
        // A file that stays is said to stay: taken for deleted, the next cycle would send it
        // back to the server as a new one.
        log_.Error("Project " + projectName_ + ": local file " + folder + "\\" + file +
                   " could not be deleted: " + platform::LastSystemErrorText());
        return false;
    }
    const std::string text =
        "Project " + projectName_ + ": deleted local file " + folder + "\\" + file;
    log_.LogUser(text);
    log_.Warning(text);
    return true;
}

std::int64_t LocalSteps::Length(const std::string& folder, const std::string& file) {
    return file_.GetFileLength(LocalPath(folder, file));
}

}  // namespace quillbox::client
