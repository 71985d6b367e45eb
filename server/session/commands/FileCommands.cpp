#include "server/session/commands/FileCommands.h"

#include <mutex>

#include "common/zip/TransferContainer.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "protocol/wire/Payloads.h"
#include "protocol/wire/TransferNames.h"
#include "server/model/ProjectRuntimeTable.h"
#include "server/model/ScanResultFiles.h"
#include "server/model/ServerPaths.h"
#include "server/rights/EvaluateFolderRights.h"
#include "server/session/Session.h"
#include "server/session/commands/TransferCommands.h"

namespace quillbox::server {

namespace {

using protocol::ByteSpan;
using protocol::Command;
using protocol::Status;

std::string FolderFile(const std::string& folder, const std::string& file) {
    return folder + "\\" + file;
}

// "%s\%s" of the project root and the folder, the root itself for "RootFolder".
std::string ProjectFolderPath(const std::string& root, const std::string& folder) {
    return folder == protocol::kRootFolderName ? root : root + "\\" + folder;
}

// The folder itself, or for one that an upload will create, its deepest existing parent: the
// rights a new folder starts with are its parent's.
std::string ExistingFolderPath(const std::string& root, const std::string& folder) {
    std::string path = ProjectFolderPath(root, folder);
    while (path.size() > root.size() && !platform::fs::IsFolder(path)) {
        path.resize(path.find_last_of('\\'));
    }
    return path;
}

}  // namespace

std::string FileCommands::ConnectionArchive() const {
    if (session_.currentProject == nullptr || session_.currentUser == nullptr) {
        return {};
    }
    return ConnectionArchivePath(ServerPaths{}, session_.currentProject->name,
                                 session_.currentUser->userName, session_.Context().slotNumber);
}

std::string FileCommands::CheckedProjectFile(const std::string& folder,
                                             const std::string& file) const {
    if (session_.currentProject == nullptr || !protocol::IsSafeFolderName(folder) ||
        !protocol::IsSafeFileName(file) || file.front() == '~') {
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

void FileCommands::PackForDownload(const std::string& source) {
    transfers_.ForgetDownload();
    const std::string archive = ConnectionArchive();
    if (platform::fs::Exists(archive)) {
        platform::fs::Delete(archive);
    }
    // A failure leaves no archive; the peer's FileTX then stays unanswered.
    PackTransferContainer(archive, source);
    transfers_.OfferDownload(archive, false);
}

void FileCommands::HandlePrepareXMLFile(ByteSpan) {
    if (session_.Send(protocol::BuildStatusAnswer(Command::PrepareXMLFile, Status::Done))) {
        session_.Log(kLogInfo, "User " + session_.currentUser->userName +
                                   " prepared XML result on project " +
                                   session_.currentProject->name);
    }
    // The project's scan replaces this file under the same lock; never pack it half-written.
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
    PackForDownload(path);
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
    // A folder the user may not see takes nothing, and one he may not write keeps its files; a
    // new file in a visible read-only folder is still taken, as the clients send those.
    const UserFolderRights rights =
        FolderRights(ExistingFolderPath(session_.currentProject->rootPath, request->folder));
    if (!rights.visible || (!rights.writable && platform::fs::Exists(target))) {
        return;
    }
    const bool opened = transfers_.OpenUpload(ConnectionArchive());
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
    if (opened) {
        transfers_.ExpectUpload(TransferCommands::UploadKind::UserFile);
    }
}

// The received archive replaces the target only once its content is complete: it is unpacked
// to a private name beside the target, gets the sent time and is then renamed over the target.
// A damaged archive leaves the target as it was.
void FileCommands::FinishUserUpload() {
    if (!session_.userLoggedIn || session_.currentProject != uploadProject_ ||
        session_.currentUser != uploadUser_) {
        return;
    }
    const std::string target = CheckedProjectFile(uploadFolder_, uploadFileName_);
    if (target.empty()) {
        return;
    }
    const std::string folder = ProjectFolderPath(session_.currentProject->rootPath, uploadFolder_);
    if (!platform::fs::IsFolder(folder)) {
        platform::fs::CreateFolderPath(folder);
    }
    // "~" names are the system's and never scanned; the slot keeps connections apart.
    const std::string partial =
        folder + "\\~upload_" + std::to_string(session_.Context().slotNumber) + ".tmp";
    if (!UnpackTransferContainer(ConnectionArchive(), partial)) {
        return;
    }
    if (!platform::fs::SetLastWriteTime(partial, static_cast<platform::FileTime>(uploadTime_)) ||
        !platform::fs::Move(partial, target)) {
        platform::fs::Delete(partial);
        return;
    }
    const std::string text = "Project " + session_.currentProject->name + ": user " +
                             session_.currentUser->userName + " updated file " +
                             FolderFile(uploadFolder_, uploadFileName_);
    session_.WriteUserActivity(text);
    session_.Log(kLogInfo, text);
    session_.currentProject->filesChanged = true;
}

void FileCommands::HandleDeleteServerFile(ByteSpan packet) {
    const auto request = RequestedFolderFile(packet);
    const std::string path = request ? CheckedProjectFile(request->folder, request->file) : "";
    if (path.empty() ||
        !FolderRights(ProjectFolderPath(session_.currentProject->rootPath, request->folder))
             .writable) {
        return;
    }
    if (!session_.Send(protocol::BuildStatusAnswer(Command::DeleteServerFile, Status::Done))) {
        return;
    }
    if (platform::fs::IsFile(path)) {
        platform::fs::Delete(path);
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
