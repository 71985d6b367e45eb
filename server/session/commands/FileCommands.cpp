#include "server/session/commands/FileCommands.h"

#include <mutex>

#include "common/zip/TransferContainer.h"
#include "platform/BelowRoot.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "protocol/wire/Payloads.h"
#include "protocol/wire/TransferNames.h"
#include "server/model/ProjectRuntimeTable.h"
#include "server/model/ScanResultFiles.h"
#include "server/model/ServerPaths.h"
#include "server/rights/EvaluateFolderRights.h"
#include "server/rights/RootRightsFolder.h"
#include "server/session/Session.h"
#include "server/session/UploadStore.h"
#include "server/session/commands/TransferCommands.h"

namespace quillbox::server {

namespace {

using protocol::ByteSpan;
using protocol::Command;
using protocol::Status;

std::string FolderFile(const std::string& folder, const std::string& file) {
    return platform::JoinPath(folder, file);
}

// "%s\%s" of the project root and the folder, the root itself for "RootFolder".
std::string ProjectFolderPath(const std::string& root, const std::string& folder) {
    return folder == protocol::kRootFolderName ? root : platform::JoinPath(root, folder);
}

}  // namespace

std::optional<VersionStore> FileCommands::Versions() const {
    if (!session_.Context().keepVersions || session_.currentProject == nullptr) {
        return std::nullopt;
    }
    return VersionStore(ServerPaths{}.ProjectVersions(session_.currentProject->name),
                        session_.Context().versionLimits, platform::Clock::System());
}

UploadTempFiles* FileCommands::UploadTemps() const {
    std::shared_ptr<ProjectRuntime> runtime =
        session_.Context().runtimes ? session_.Context().runtimes->Find(*session_.currentProject)
                                    : nullptr;
    return runtime ? &runtime->UploadTemps() : nullptr;
}

std::string FileCommands::CheckedProjectFile(const std::string& folder,
                                             const std::string& file) const {
    if (session_.currentProject == nullptr || !protocol::IsSafeFolderName(folder) ||
        !protocol::IsSafeFileName(file) || file.front() == '~' || InRootRightsFolder(folder)) {
        return {};
    }
    const std::string& root = session_.currentProject->rootPath;
    if (!protocol::FolderAvoidsLinks(root, folder)) {
        return {};
    }
    std::string path = protocol::ProjectFilePath(root, folder, file);
    if (!platform::StaysInsideRoot(root, path) || platform::fs::IsSymlink(path)) {
        return {};
    }
    return path;
}

void FileCommands::PackForDownload(const std::string& source, const std::string& root) {
    // A source that cannot be read gives a download that ends at once, which the peer takes for
    // the incomplete archive it is.
    transfers_.OfferDownload(
        root.empty() ? TransferContainerOf(source) : TransferContainerBelow(root, source), false);
}

void FileCommands::HandlePrepareXMLFile(ByteSpan) {
    if (session_.Send(protocol::BuildStatusAnswer(Command::PrepareXMLFile, Status::Done))) {
        session_.Log(kLogInfo, "User " + session_.currentUser->userName +
                                   " prepared XML result on project " +
                                   session_.currentProject->name);
    }
    // The project's scan replaces this file under the same lock: it is opened under it, and
    // what is read afterwards is the file that was opened, whatever the scan renames meanwhile.
    std::shared_ptr<ProjectRuntime> runtime =
        session_.Context().runtimes ? session_.Context().runtimes->Find(*session_.currentProject)
                                    : nullptr;
    const ProjectRuntime::ScanResultHold hold(runtime.get(), *session_.currentUser);
    PackForDownload(ScanResultPath(ServerPaths{}, session_.currentProject->name,
                                   session_.currentUser->userName));
}

std::optional<protocol::FolderFilePayload> FileCommands::RequestedFolderFile(
    ByteSpan packet) const {
    const auto request = protocol::ParseFolderFile(session_.DecryptRequest(packet));
    if (!request || request->folder.empty() || request->file.empty()) {
        return std::nullopt;
    }
    return *request;
}

UserFolderRights FileCommands::FolderRights(const std::string& folderPath) const {
    return EvaluateUserFolderRights(*session_.currentProject, *session_.currentUser, folderPath);
}

void FileCommands::HandlePrepareReceiveFile(ByteSpan packet) {
    const auto request = RequestedFolderFile(packet);
    const std::string path = request ? CheckedProjectFile(request->folder, request->file) : "";
    if (path.empty() ||
        !FolderRights(ProjectFolderPath(session_.currentProject->rootPath, request->folder))
             .visible) {
        return;
    }
    if (session_.Send(protocol::BuildStatusAnswer(Command::PrepareReceiveFile, Status::Done))) {
        session_.Log(kLogInfo, "File " + FolderFile(request->folder, request->file) +
                                   " prepared for TX on project " + session_.currentProject->name);
    }
    // Opened from the root without following a link: one swapped in since the check is refused.
    PackForDownload(path, session_.currentProject->rootPath);
}

void FileCommands::HandlePrepareTransmitFile(ByteSpan packet) {
    const protocol::Bytes plaintext = session_.DecryptRequest(packet);
    const auto request = protocol::ParseTransmitFile(plaintext);
    if (!request || request->folder.empty() || request->file.empty()) {
        return;
    }
    const std::string target = CheckedProjectFile(request->folder, request->file);
    if (target.empty()) {
        return;
    }
    // A folder the user may not see or not write takes nothing, new files included. A folder
    // the upload will create has its nearest existing ancestor's rights.
    const UserFolderRights rights =
        FolderRights(ProjectFolderPath(session_.currentProject->rootPath, request->folder));
    if (!rights.visible || !rights.writable) {
        return;
    }
    // The content arrives beside the target, under a name the scan never lists (in the target's
    // folder, which the first block creates when it is new).
    const std::string folder =
        ProjectFolderPath(session_.currentProject->rootPath, request->folder);
    transfers_.OpenUpload(UploadTempFiles::PathFor(folder, session_.Context().slotNumber),
                          "Project " + session_.currentProject->name + ": file " +
                              FolderFile(request->folder, request->file) + " from user " +
                              session_.currentUser->userName,
                          {request->size, "the size its request declared"},
                          ExtractedAccess::Default, UploadTemps());
    transfers_.ConfineUpload(session_.currentProject->rootPath);
    if (!session_.Send(protocol::BuildStatusAnswer(Command::PrepareTransmitFile, Status::Done))) {
        return;
    }
    session_.Log(kLogInfo, "File " + FolderFile(request->folder, request->file) +
                               " prepared for RX on project " + session_.currentProject->name);
    uploadFolder_ = request->folder;
    uploadFileName_ = request->file;
    uploadTime_ = request->lastWriteTime;
    uploadProject_ = session_.currentProject;
    uploadUser_ = session_.currentUser;
    transfers_.ExpectUpload(TransferCommands::UploadKind::UserFile);
}

bool FileCommands::FinishUserUpload() {
    if (!session_.userLoggedIn || session_.currentProject != uploadProject_ ||
        session_.currentUser != uploadUser_) {
        return false;
    }
    const std::string where = FolderFile(uploadFolder_, uploadFileName_);
    const std::string target = CheckedProjectFile(uploadFolder_, uploadFileName_);
    UploadStored outcome{false, "its name is not allowed"};
    std::unique_ptr<ContainerUnpacker> received = transfers_.TakeUpload();
    if (!target.empty() && received) {
        UploadToStore upload;
        upload.received = received.get();
        upload.folder = ProjectFolderPath(session_.currentProject->rootPath, uploadFolder_);
        upload.target = target;
        upload.root = session_.currentProject->rootPath;
        upload.lastWrite = static_cast<platform::FileTime>(uploadTime_);
        std::optional<VersionStore> versions = Versions();
        upload.versions = versions ? &*versions : nullptr;
        upload.relative = protocol::ProjectRelativeName(uploadFolder_, uploadFileName_);
        outcome = StoreUpload(upload);
    }
    if (!outcome.stored) {
        session_.Log(kLogError, "Project " + session_.currentProject->name + ": file " + where +
                                    " from user " + session_.currentUser->userName +
                                    " could not be stored: " + outcome.reason);
        return false;
    }
    const std::string text = "Project " + session_.currentProject->name + ": user " +
                             session_.currentUser->userName + " updated file " + where;
    session_.WriteUserActivity(text);
    session_.Log(kLogInfo, text);
    session_.currentProject->filesChanged = true;
    return true;
}

void FileCommands::HandleDeleteServerFile(ByteSpan packet) {
    const auto request = RequestedFolderFile(packet);
    const std::string path = request ? CheckedProjectFile(request->folder, request->file) : "";
    if (path.empty()) {
        return;
    }
    // Like an upload: a user who may not see the folder cannot know what he would delete.
    const UserFolderRights rights =
        FolderRights(ProjectFolderPath(session_.currentProject->rootPath, request->folder));
    if (!rights.visible || !rights.writable) {
        return;
    }
    // Answered after the deletion, so that a file that stays is never reported gone. With
    // versions on, the file moves into the versions folder instead; when it cannot, it stays.
    std::optional<VersionStore> versions = Versions();
    const bool removed =
        !platform::fs::IsFile(path) ||
        (versions
             ? versions->Keep(path, protocol::ProjectRelativeName(request->folder, request->file))
             : platform::fs::DeleteBelow(session_.currentProject->rootPath, path) ||
                   !platform::fs::IsFile(path));
    if (!removed) {
        session_.Log(kLogError, "Project " + session_.currentProject->name + ": file " +
                                    FolderFile(request->folder, request->file) +
                                    (versions ? " could not be moved into the versions folder"
                                              : " could not be deleted"));
        session_.Send(protocol::BuildStatusAnswer(Command::DeleteServerFile, Status::Refused));
        return;
    }
    if (!session_.Send(protocol::BuildStatusAnswer(Command::DeleteServerFile, Status::Done))) {
        return;
    }
    const std::string text = "File " + FolderFile(request->folder, request->file) +
                             " deleted from project " + session_.currentProject->name;
    session_.Log(kLogInfo, text);
    if (session_.Context().log.IsValid()) {
        session_.WriteUserActivity(text);
    }
    session_.currentProject->filesChanged = true;
}

}  // namespace quillbox::server
