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
#include "server/session/commands/FileDecisions.h"
#include "server/session/commands/TransferCommands.h"

namespace quillbox::server {

namespace {

using protocol::ByteSpan;
using protocol::Command;
using protocol::Status;

std::string FolderFile(const std::string& folder, const std::string& file) {
    return platform::JoinPath(folder, file);
}

}  // namespace

void FileCommands::RefuseUploadThroughLink(const std::string& folder, const std::string& file) {
    // Names that could leave the root stay without answer; a link hears no, and the client goes on.
    if (RefusedForALink(session_, folder, file)) {
        session_.Send(protocol::BuildStatusAnswer(Command::PrepareTransmitFile, Status::Refused));
    }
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

void FileCommands::HandlePrepareReceiveFile(ByteSpan packet) {
    const auto request = RequestedFolderFile(packet);
    const std::string path =
        request ? CheckedProjectFile(session_, request->folder, request->file) : "";
    if (path.empty() || !RequestFolderRights(session_, request->folder).visible) {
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
    const UploadPlan plan = PlanUserUpload(session_, request->folder, request->file);
    if (plan.refusal != UploadPlan::Refusal::None) {
        if (plan.refusal == UploadPlan::Refusal::Name) {
            RefuseUploadThroughLink(request->folder, request->file);
        }
        return;
    }
    // The content arrives beside the target, under a name the scan never lists (in the target's
    // folder, which the first block creates when it is new).
    transfers_.OpenUpload(plan.temporary,
                          "Project " + session_.currentProject->name + ": file " +
                              FolderFile(request->folder, request->file) + " from user " +
                              session_.currentUser->userName,
                          {request->size, "the size its request declared"},
                          ExtractedAccess::Default, ProjectUploadTemps(session_));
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
    std::unique_ptr<ContainerUnpacker> received = transfers_.TakeUpload();
    return StoreUserUpload(
        session_, uploadFolder_, uploadFileName_,
        [&](const std::string& target, VersionStore* versions, const std::string& relative) {
            if (!received) {
                return UploadStored{false, "its name is not allowed"};
            }
            UploadToStore upload;
            upload.received = received.get();
            upload.folder = ProjectFolderPath(session_.currentProject->rootPath, uploadFolder_);
            upload.target = target;
            upload.root = session_.currentProject->rootPath;
            upload.lastWrite = static_cast<platform::FileTime>(uploadTime_);
            upload.versions = versions;
            upload.relative = relative;
            return StoreUpload(upload);
        });
}

void FileCommands::HandleDeleteServerFile(ByteSpan packet) {
    const auto request = RequestedFolderFile(packet);
    if (!request) {
        return;
    }
    // Answered after the deletion, so that a file that stays is never reported gone.
    switch (DeleteUserFile(session_, request->folder, request->file)) {
        case DeleteOutcome::NotAllowed:
            return;
        case DeleteOutcome::Failed:
            session_.Send(protocol::BuildStatusAnswer(Command::DeleteServerFile, Status::Refused));
            return;
        case DeleteOutcome::Removed:
            break;
    }
    if (session_.Send(protocol::BuildStatusAnswer(Command::DeleteServerFile, Status::Done))) {
        NoteUserFileDeleted(session_, request->folder, request->file);
    }
}

}  // namespace quillbox::server
