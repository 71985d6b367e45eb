// The SessionHandler's file commands: the user's scan result, downloads, uploads and deletions
// in the project's folder tree.
#include <array>
#include <mutex>

#include "common/zip/TransferContainer.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "protocol/wire/Payloads.h"
#include "protocol/wire/TransferNames.h"
#include "server/model/ProjectFolders.h"
#include "server/model/ScanResultFiles.h"
#include "server/rights/EvaluateFolderRights.h"
#include "server/session/SessionHandler.h"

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

std::string SessionHandler::ConnectionArchive() const {
    if (currentProject_ == nullptr || currentUser_ == nullptr) {
        return {};
    }
    return ConnectionArchivePath(ProjectFolders{}, currentProject_->name, currentUser_->userName,
                                 context_.slotNumber);
}

std::string SessionHandler::CheckedProjectFile(const std::string& folder,
                                               const std::string& file) const {
    if (currentProject_ == nullptr || !protocol::IsSafeFolderName(folder) ||
        !protocol::IsSafeFileName(file) || file.front() == '~') {
        return {};
    }
    const std::string& root = currentProject_->rootPath;
    if (!protocol::FolderAvoidsLinks(root, folder)) {
        return {};
    }
    std::string path = protocol::ProjectFilePath(root, folder, file);
    if (!platform::StaysInsideRoot(root, path) || platform::fs::IsSymlink(path)) {
        return {};
    }
    return path;
}

void SessionHandler::CloseDownloadFile() {
    if (downloadFile_.IsOpen()) {
        downloadFile_.Close();
    }
}

void SessionHandler::PackForDownload(const std::string& source) {
    CloseDownloadFile();
    downloadIsServerLogs_ = false;
    const std::string archive = ConnectionArchive();
    if (platform::fs::Exists(archive)) {
        platform::fs::Delete(archive);
    }
    // A failure leaves no archive; the peer's FileTX then stays unanswered.
    PackTransferContainer(archive, source);
}

void SessionHandler::HandlePrepareXMLFile(ByteSpan) {
    if (Send(protocol::BuildStatusAnswer(Command::PrepareXMLFile, Status::Done))) {
        Log(kLogInfo, "User " + currentUser_->userName + " prepared XML result on project " +
                          currentProject_->name);
    }
    // The project's scan replaces this file under the same lock; never pack it half-written.
    std::shared_ptr<ProjectRuntime> runtime =
        context_.runtimes ? context_.runtimes->Find(*currentProject_) : nullptr;
    std::mutex* lock = runtime ? runtime->ScanResultLock(*currentUser_) : nullptr;
    std::unique_lock<std::mutex> held;
    if (lock != nullptr) {
        held = std::unique_lock<std::mutex>(*lock);
    }
    downloadReady_ = false;
    PackForDownload(
        ScanResultPath(ProjectFolders{}, currentProject_->name, currentUser_->userName));
    downloadReady_ = true;
}

std::optional<protocol::FolderFilePayload> SessionHandler::RequestedFolderFile(
    ByteSpan packet) const {
    const auto request = protocol::ParseFolderFile(
        protocol::DecryptPayload(protocol::PayloadOf(packet), sessionKey_));
    if (!request || request->folder.empty() || request->file.empty()) {
        return std::nullopt;
    }
    return *request;
}

UserFolderRights SessionHandler::FolderRights(const std::string& folderPath) const {
    return EvaluateUserFolderRights(*currentProject_, *currentUser_, folderPath);
}

void SessionHandler::HandlePrepareReceiveFile(ByteSpan packet) {
    const auto request = RequestedFolderFile(packet);
    const std::string path = request ? CheckedProjectFile(request->folder, request->file) : "";
    if (path.empty() ||
        !FolderRights(ProjectFolderPath(currentProject_->rootPath, request->folder)).visible) {
        return;
    }
    if (Send(protocol::BuildStatusAnswer(Command::PrepareReceiveFile, Status::Done))) {
        Log(kLogInfo, "File " + FolderFile(request->folder, request->file) +
                          " prepared for TX on project " + currentProject_->name);
    }
    downloadReady_ = false;
    PackForDownload(path);
    downloadReady_ = true;
}

void SessionHandler::HandleFileTX(ByteSpan) {
    // Only a prepared download is sent: the same archive name also holds this connection's
    // last upload.
    if (!downloadReady_) {
        return;
    }
    if (!downloadFile_.IsOpen()) {
        const std::string source = downloadIsServerLogs_ ? kServerLogsArchive : ConnectionArchive();
        if (source.empty() || downloadFile_.Open(source, {platform::File::Access::Read}) !=
                                  platform::FileError::None) {
            return;
        }
    }
    std::array<std::uint8_t, protocol::kDataBlockSize> block{};
    std::size_t got = 0;
    if (downloadFile_.Read(block.data(), block.size(), got) != platform::FileError::None) {
        got = 0;  // a read error ends the download like its end
    }
    if (got > 0) {
        Send(protocol::BuildFileTxAnswer(ByteSpan(block.data(), got), sessionKey_));
        return;
    }
    CloseDownloadFile();
    if (downloadIsServerLogs_) {
        Log(kLogWarning, "server logs transmitted to remote tool");
    } else if (currentProject_ != nullptr && currentUser_ != nullptr) {
        Log(kLogInfo, "project " + currentProject_->name + ", user " + currentUser_->userName +
                          " file transmitted to client");
    }
    Send(protocol::BuildFileTxEndAnswer());
}

void SessionHandler::DropUpload() {
    if (uploadFile_.IsOpen()) {
        uploadFile_.Close();
    }
    uploadKind_ = UploadKind::None;
}

bool SessionHandler::CreateUploadFile(const std::string& path) {
    DropUpload();
    if (platform::fs::Exists(path)) {
        platform::fs::Delete(path);
    }
    platform::File::Mode mode;
    mode.access = platform::File::Access::Write;
    mode.create = true;
    mode.truncate = true;
    return uploadFile_.Open(path, mode) == platform::FileError::None;
}

void SessionHandler::HandlePrepareTransmitFile(ByteSpan packet) {
    const protocol::Bytes plaintext =
        protocol::DecryptPayload(protocol::PayloadOf(packet), sessionKey_);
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
        FolderRights(ExistingFolderPath(currentProject_->rootPath, request->folder));
    if (!rights.visible || (!rights.writable && platform::fs::Exists(target))) {
        return;
    }
    // The upload reuses the download's archive name: a download prepared before is gone.
    CloseDownloadFile();
    downloadReady_ = false;
    const bool opened = CreateUploadFile(ConnectionArchive());
    if (!Send(protocol::BuildStatusAnswer(Command::PrepareTransmitFile, Status::Done))) {
        return;
    }
    Log(kLogInfo, "File " + FolderFile(request->folder, request->file) +
                      " prepared for RX on project " + currentProject_->name);
    uploadFolder_ = request->folder;
    uploadFileName_ = request->file;
    uploadTime_ = request->lastWriteTime;
    uploadProject_ = currentProject_;
    uploadUser_ = currentUser_;
    if (opened) {
        uploadKind_ = UploadKind::UserFile;
    }
}

void SessionHandler::HandleTXFileClient2Server(ByteSpan packet) {
    const std::uint8_t length = packet[3];
    if (length == 0) {
        const UploadKind kind = uploadKind_;
        DropUpload();
        // The end of an upload finishes what its prepare command started, while its login
        // still holds.
        if (kind == UploadKind::UserFile && userLoggedIn_ && currentProject_ == uploadProject_ &&
            currentUser_ == uploadUser_) {
            FinishUserUpload();
        } else if (kind == UploadKind::ConfigFile && remoteLoggedIn_) {
            FinishConfigUpload();
            return;  // answered there, before the core is told
        }
        Send(protocol::BuildStatusAnswer(Command::TXFileClient2Server, Status::Done));
        return;
    }
    if (packet.size() > 8 && packet[8] == protocol::kBlockMarker && uploadFile_.IsOpen()) {
        const auto bytes = protocol::ParseBlockRequest(packet, sessionKey_);
        if (!bytes ||
            uploadFile_.Write(bytes->data(), bytes->size()) != platform::FileError::None) {
            // A block that cannot be taken would leave a gap in the archive: drop the upload,
            // so its end puts nothing in place.
            DropUpload();
        }
    }
    Send(protocol::BuildStatusAnswer(Command::TXFileClient2Server, Status::Done));
}

// The received archive replaces the target only once its content is complete: it is unpacked
// to a private name beside the target, gets the sent time and is then renamed over the target.
// A damaged archive leaves the target as it was.
void SessionHandler::FinishUserUpload() {
    const std::string target = CheckedProjectFile(uploadFolder_, uploadFileName_);
    if (target.empty()) {
        return;
    }
    const std::string folder = ProjectFolderPath(currentProject_->rootPath, uploadFolder_);
    if (!platform::fs::IsFolder(folder)) {
        platform::fs::CreateFolderPath(folder);
    }
    // "~" names are the system's and never scanned; the slot keeps connections apart.
    const std::string partial =
        folder + "\\~upload_" + std::to_string(context_.slotNumber) + ".tmp";
    if (!UnpackTransferContainer(ConnectionArchive(), partial)) {
        return;
    }
    if (!platform::fs::SetLastWriteTime(partial, static_cast<platform::FileTime>(uploadTime_)) ||
        !platform::fs::Move(partial, target)) {
        platform::fs::Delete(partial);
        return;
    }
    const std::string text = "Project " + currentProject_->name + ": user " +
                             currentUser_->userName + " updated file " +
                             FolderFile(uploadFolder_, uploadFileName_);
    WriteUserActivity(text);
    Log(kLogInfo, text);
    currentProject_->filesChanged = true;
}

void SessionHandler::HandleDeleteServerFile(ByteSpan packet) {
    const auto request = RequestedFolderFile(packet);
    const std::string path = request ? CheckedProjectFile(request->folder, request->file) : "";
    if (path.empty() ||
        !FolderRights(ProjectFolderPath(currentProject_->rootPath, request->folder)).writable) {
        return;
    }
    if (!Send(protocol::BuildStatusAnswer(Command::DeleteServerFile, Status::Done))) {
        return;
    }
    if (platform::fs::IsFile(path)) {
        platform::fs::Delete(path);
    }
    const std::string text = "File " + FolderFile(request->folder, request->file) +
                             " deleted from project " + currentProject_->name;
    Log(kLogInfo, text);
    if (context_.log.IsValid()) {
        WriteUserActivity(text);
    }
    currentProject_->filesChanged = true;
}

}  // namespace quillbox::server
