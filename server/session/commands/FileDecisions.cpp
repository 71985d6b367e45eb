#include "server/session/commands/FileDecisions.h"

#include "platform/BelowRoot.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "protocol/wire/TransferNames.h"
#include "server/model/ProjectRuntimeTable.h"
#include "server/model/ServerPaths.h"
#include "server/model/ServerProject.h"
#include "server/model/ServerUser.h"
#include "server/model/UploadTempFiles.h"
#include "server/rights/EvaluateFolderRights.h"
#include "server/rights/RootRightsFolder.h"
#include "server/session/Session.h"

namespace quillbox::server {

namespace {

std::string FolderFile(const std::string& folder, const std::string& file) {
    return platform::JoinPath(folder, file);
}

}  // namespace

std::string ProjectFolderPath(const std::string& root, const std::string& folder) {
    return folder == protocol::kRootFolderName ? root : platform::JoinPath(root, folder);
}

std::string CheckedProjectFile(const Session& session, const std::string& folder,
                               const std::string& file) {
    if (session.currentProject == nullptr || !protocol::IsSafeFolderName(folder) ||
        !protocol::IsSafeFileName(file) || file.front() == '~' || InRootRightsFolder(folder)) {
        return {};
    }
    const std::string& root = session.currentProject->rootPath;
    if (!protocol::FolderAvoidsLinks(root, folder)) {
        return {};
    }
    std::string path = protocol::ProjectFilePath(root, folder, file);
    if (!platform::StaysInsideRoot(root, path) || platform::fs::IsSymlink(path)) {
        return {};
    }
    return path;
}

UserFolderRights RequestFolderRights(const Session& session, const std::string& folder) {
    return EvaluateUserFolderRights(*session.currentProject, *session.currentUser,
                                    ProjectFolderPath(session.currentProject->rootPath, folder));
}

std::optional<VersionStore> ProjectVersions(const Session& session) {
    if (!session.Context().keepVersions || session.currentProject == nullptr) {
        return std::nullopt;
    }
    return VersionStore(ServerPaths{}.ProjectVersions(session.currentProject->name),
                        session.Context().versionLimits, platform::Clock::System());
}

UploadTempFiles* ProjectUploadTemps(const Session& session) {
    std::shared_ptr<ProjectRuntime> runtime =
        session.Context().runtimes ? session.Context().runtimes->Find(*session.currentProject)
                                   : nullptr;
    return runtime ? &runtime->UploadTemps() : nullptr;
}

namespace {

// The project thread reads the folder again, whether or not it watches the tree.
void NoteChangedFolder(const Session& session, const std::string& folder) {
    std::shared_ptr<ProjectRuntime> runtime =
        session.Context().runtimes ? session.Context().runtimes->Find(*session.currentProject)
                                   : nullptr;
    if (runtime) {
        runtime->NoteChangedFolder(folder);
    }
}

}  // namespace

bool RefusedForALink(Session& session, const std::string& folder, const std::string& file) {
    const std::string& root = session.currentProject->rootPath;
    if (!protocol::IsSafeFolderName(folder) || !protocol::IsSafeFileName(file) ||
        file.front() == '~' ||
        (protocol::FolderAvoidsLinks(root, folder) &&
         !platform::fs::IsSymlink(protocol::ProjectFilePath(root, folder, file)))) {
        return false;
    }
    std::shared_ptr<ProjectRuntime> runtime =
        session.Context().runtimes ? session.Context().runtimes->Find(*session.currentProject)
                                   : nullptr;
    const std::string where = FolderFile(folder, file);
    if (runtime == nullptr || runtime->LinkReports().First(where)) {
        session.Log(kLogWarning, "Project " + session.currentProject->name + ": upload of " +
                                     where + " refused, its path meets a symbolic link");
    }
    return true;
}

UploadPlan PlanUserUpload(const Session& session, const std::string& folder,
                          const std::string& file) {
    UploadPlan plan;
    if (folder.empty() || file.empty() || CheckedProjectFile(session, folder, file).empty()) {
        plan.refusal = UploadPlan::Refusal::Name;
        return plan;
    }
    // A folder the user may not see or not write takes nothing, new files included. A folder
    // the upload will create has its nearest existing ancestor's rights.
    const UserFolderRights rights = RequestFolderRights(session, folder);
    if (!rights.visible || !rights.writable) {
        plan.refusal = UploadPlan::Refusal::Rights;
        return plan;
    }
    plan.folderPath = ProjectFolderPath(session.currentProject->rootPath, folder);
    plan.temporary = UploadTempFiles::PathFor(plan.folderPath, session.Context().slotNumber);
    return plan;
}

bool StoreUserUpload(Session& session, const std::string& folder, const std::string& file,
                     const UploadStoreStep& store) {
    const std::string where = FolderFile(folder, file);
    const std::string target = CheckedProjectFile(session, folder, file);
    UploadStored outcome{false, "its name is not allowed"};
    if (!target.empty()) {
        std::optional<VersionStore> versions = ProjectVersions(session);
        outcome = store(target, versions ? &*versions : nullptr,
                        protocol::ProjectRelativeName(folder, file));
    }
    if (!outcome.stored) {
        session.Log(kLogError, "Project " + session.currentProject->name + ": file " + where +
                                   " from user " + session.currentUser->userName +
                                   " could not be stored: " + outcome.reason);
        return false;
    }
    const std::string text = "Project " + session.currentProject->name + ": user " +
                             session.currentUser->userName + " updated file " + where;
    session.WriteUserActivity(text);
    session.Log(kLogInfo, text);
    session.currentProject->filesChanged = true;
    NoteChangedFolder(session, folder);
    return true;
}

DeleteOutcome DeleteUserFile(Session& session, const std::string& folder, const std::string& file) {
    const std::string path =
        folder.empty() || file.empty() ? "" : CheckedProjectFile(session, folder, file);
    if (path.empty()) {
        return DeleteOutcome::NotAllowed;
    }
    // Like an upload: a user who may not see the folder cannot know what he would delete.
    const UserFolderRights rights = RequestFolderRights(session, folder);
    if (!rights.visible || !rights.writable) {
        return DeleteOutcome::NotAllowed;
    }
    // With versions on, the file moves into the versions folder instead; when it cannot, it
    // stays.
    std::optional<VersionStore> versions = ProjectVersions(session);
    const bool removed =
        !platform::fs::IsFile(path) ||
        (versions ? versions->Keep(path, protocol::ProjectRelativeName(folder, file))
                  : platform::fs::DeleteBelow(session.currentProject->rootPath, path) ||
                        !platform::fs::IsFile(path));
    if (!removed) {
        session.Log(kLogError, "Project " + session.currentProject->name + ": file " +
                                   FolderFile(folder, file) +
                                   (versions ? " could not be moved into the versions folder"
                                             : " could not be deleted"));
        return DeleteOutcome::Failed;
    }
    return DeleteOutcome::Removed;
}

void NoteUserFileDeleted(Session& session, const std::string& folder, const std::string& file) {
    const std::string text = "File " + FolderFile(folder, file) + " deleted from project " +
                             session.currentProject->name;
    session.Log(kLogInfo, text);
    if (session.Context().log.IsValid()) {
        session.WriteUserActivity(text);
    }
    session.currentProject->filesChanged = true;
    NoteChangedFolder(session, folder);
}

}  // namespace quillbox::server
