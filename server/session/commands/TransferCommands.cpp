#include "server/session/commands/TransferCommands.h"

#include <array>

#include "platform/FileSystem.h"
#include "protocol/wire/Payloads.h"
#include "server/model/ServerProject.h"
#include "server/session/Session.h"

namespace quillbox::server {

using protocol::ByteSpan;
using protocol::Command;
using protocol::Status;

void TransferCommands::HandleFileReadyForTX(ByteSpan) {
    session_.Send(protocol::BuildStatusAnswer(Command::FileReadyForTX,
                                              downloadReady_ ? Status::Yes : Status::No));
}

void TransferCommands::CloseDownloadFile() {
    if (downloadFile_.IsOpen()) {
        downloadFile_.Close();
    }
}

void TransferCommands::ForgetDownload() {
    CloseDownloadFile();
    downloadReady_ = false;
    downloadIsServerLogs_ = false;
}

void TransferCommands::OfferDownload(const std::string& archive, bool serverLogs) {
    CloseDownloadFile();
    downloadArchive_ = archive;
    downloadIsServerLogs_ = serverLogs;
    downloadReady_ = true;
}

void TransferCommands::HandleFileTX(ByteSpan) {
    // Only a prepared download is sent: the same archive name also holds this connection's
    // last upload.
    if (!downloadReady_) {
        return;
    }
    if (!downloadFile_.IsOpen()) {
        if (downloadArchive_.empty() ||
            downloadFile_.Open(downloadArchive_, {platform::File::Access::Read}) !=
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
        session_.Send(
            protocol::BuildFileTxAnswer(ByteSpan(block.data(), got), session_.sessionKey));
        return;
    }
    CloseDownloadFile();
    platform::fs::Delete(downloadArchive_);  // sent whole: the copy is not needed any more
    if (downloadIsServerLogs_) {
        session_.Log(kLogWarning, "server logs transmitted to remote tool");
    } else if (session_.currentProject != nullptr && session_.currentUser != nullptr) {
        session_.Log(kLogInfo, "project " + session_.currentProject->name + ", user " +
                                   session_.currentUser->userName + " file transmitted to client");
    }
    session_.Send(protocol::BuildFileTxEndAnswer());
}

void TransferCommands::DropUpload() {
    if (uploadFile_.IsOpen()) {
        uploadFile_.Close();
    }
    uploadKind_ = UploadKind::None;
}

bool TransferCommands::OpenUpload(const std::string& archive) {
    DropUpload();
    // The upload reuses the download's archive name: a download prepared before is gone.
    CloseDownloadFile();
    downloadReady_ = false;
    if (platform::fs::Exists(archive)) {
        platform::fs::Delete(archive);
    }
    uploadArchive_ = archive;
    platform::File::Mode mode;
    mode.access = platform::File::Access::Write;
    mode.create = true;
    mode.truncate = true;
    mode.ownerOnly = true;
    return uploadFile_.Open(archive, mode) == platform::FileError::None;
}

void TransferCommands::ReceiveBlock(ByteSpan packet) {
    if (packet.size() > 8 && packet[8] == protocol::kBlockMarker && uploadFile_.IsOpen()) {
        const auto bytes = protocol::ParseBlockRequest(packet, session_.sessionKey);
        const platform::FileError written =
            bytes ? uploadFile_.Write(bytes->data(), bytes->size()) : platform::FileError::None;
        if (!bytes || written != platform::FileError::None) {
            // A block that cannot be taken would leave a gap in the archive: drop the upload,
            // so its end puts nothing in place, and fail the peer's step at once.
            DropUpload();
            if (bytes) {
                session_.Log(kLogError, "upload archive " + uploadArchive_ + " cannot be written" +
                                            (written == platform::FileError::DiskFull
                                                 ? std::string(": no space left on the device")
                                                 : std::string()));
            }
            session_.Send(
                protocol::BuildStatusAnswer(Command::TXFileClient2Server, Status::Refused));
            return;
        }
    }
    session_.Send(protocol::BuildStatusAnswer(Command::TXFileClient2Server, Status::Done));
}

TransferCommands::UploadKind TransferCommands::EndUpload() {
    const UploadKind kind = uploadKind_;
    DropUpload();
    return kind;
}

void TransferCommands::RemoveUploadArchive() {
    DropUpload();
    if (!uploadArchive_.empty()) {
        platform::fs::Delete(uploadArchive_);
        uploadArchive_.clear();
    }
}

void TransferCommands::AfterLogout() {
    downloadIsServerLogs_ = false;
    RemoveUploadArchive();
}

void TransferCommands::EndOfConnection() {
    CloseDownloadFile();
    RemoveUploadArchive();
    // A download the peer did not fetch to its end.
    if (!downloadArchive_.empty()) {
        platform::fs::Delete(downloadArchive_);
    }
}

}  // namespace quillbox::server
