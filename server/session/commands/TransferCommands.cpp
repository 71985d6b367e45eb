#include "server/session/commands/TransferCommands.h"

#include <array>

#include "protocol/wire/Payloads.h"
#include "server/model/ServerProject.h"
#include "server/model/ServerStopping.h"
#include "server/session/Session.h"

namespace quillbox::server {

namespace {

using protocol::ByteSpan;
using protocol::Command;
using protocol::Status;

// Deflating this long on the connection's thread makes the small files ready before the first
// poll; whatever takes longer goes on on a helper thread.
constexpr int kInlinePreparationMs = 50;
// A poll while the preparation runs waits this long for it to end before it answers "not
// ready": far below the client's wait for the answer, and a calm pace for its polls.
constexpr int kReadyWaitMs = 200;

}  // namespace

void TransferCommands::HandleFileReadyForTX(ByteSpan) {
    bool ready = download_ != nullptr;
    if (!ready && preparation_) {
        // A failed preparation counts as ready too: FileTX then ends the download at once.
        ready = preparation_->Wait(kReadyWaitMs) != DownloadPreparation::State::Working;
    }
    session_.Send(protocol::BuildStatusAnswer(
        Command::FileReadyForTX, downloadOffered_ && ready ? Status::Yes : Status::No));
}

void TransferCommands::ForgetDownload() {
    preparation_.reset();
    download_.reset();
    downloadOffered_ = false;
    downloadIsServerLogs_ = false;
}

void TransferCommands::OfferDownload(std::unique_ptr<ZipStreamWriter> container, bool serverLogs) {
    ForgetDownload();
    preparation_ = std::make_unique<DownloadPreparation>(std::move(container), kInlinePreparationMs,
                                                         ServerStopping);
    downloadIsServerLogs_ = serverLogs;
    downloadOffered_ = true;
}

void TransferCommands::HandleFileTX(ByteSpan) {
    // Only a prepared download is sent, and only once it is ready (the client asks first).
    if (!downloadOffered_) {
        return;
    }
    if (!download_) {
        if (!preparation_ || preparation_->Wait(0) == DownloadPreparation::State::Working) {
            return;
        }
        download_ = preparation_->TakeSource();
        preparation_.reset();
        if (!download_) {
            // Nothing to send (the source went or could not be read): the end at once, which
            // the client takes for the incomplete archive it is.
            download_ = std::make_unique<MemorySource>(std::vector<std::uint8_t>{});
        }
    }
    std::array<std::uint8_t, protocol::kDataBlockSize> block{};
    std::size_t got = 0;
    while (got < block.size()) {
        const std::size_t n = download_->Read(block.data() + got, block.size() - got);
        if (n == 0) {
            break;  // the end, or a stream that broke off, which ends the download like its end
        }
        got += n;
    }
    if (got > 0) {
        session_.Send(
            protocol::BuildFileTxAnswer(ByteSpan(block.data(), got), session_.sessionKey));
        return;
    }
    download_.reset();
    downloadOffered_ = false;
    if (downloadIsServerLogs_) {
        session_.Log(kLogWarning, "server logs transmitted to remote tool");
    } else if (session_.currentProject != nullptr && session_.currentUser != nullptr) {
        session_.Log(kLogInfo, "project " + session_.currentProject->name + ", user " +
                                   session_.currentUser->userName + " file transmitted to client");
    }
    session_.Send(protocol::BuildFileTxEndAnswer());
}

void TransferCommands::DropUpload() {
    upload_.reset();  // removes what it had written
    uploadClaim_.reset();
    uploadKind_ = UploadKind::None;
}

void TransferCommands::OpenUpload(const std::string& path, const std::string& what,
                                  UploadLimit limit, ExtractedAccess access,
                                  UploadTempFiles* temps) {
    DropUpload();
    uploadWhat_ = what;
    uploadLimitWords_ = std::move(limit.words);
    uploadRefusalLevel_ = limit.level;
    // A download and an upload of one connection never overlap.
    ForgetDownload();
    uploadClaim_ = std::make_unique<UploadTempClaim>(temps, path);
    upload_ = std::make_unique<ContainerUnpacker>(path, limit.bytes, access);
}

std::string TransferCommands::UploadRefusal() const {
    switch (upload_ ? upload_->RefusedFor() : ContainerUnpacker::Refusal::None) {
        case ContainerUnpacker::Refusal::None:
            break;
        case ContainerUnpacker::Refusal::UndeclaredSize:
            return "its container does not declare the size of its content";
        case ContainerUnpacker::Refusal::OverLimit:
            return "its container would unpack to more than " +
                   std::to_string(upload_->EntryLimit()) + " bytes, " + uploadLimitWords_;
    }
    return {};
}

void TransferCommands::ReceiveBlock(ByteSpan packet) {
    if (packet.size() > 8 && packet[8] == protocol::kBlockMarker && upload_) {
        const auto bytes = protocol::ParseBlockRequest(packet, session_.sessionKey);
        // A damaged archive is only known to be damaged: its blocks are still taken, and its end
        // fails. A block that cannot be taken or written, or a container larger than allowed,
        // fails the peer's step at once.
        const bool appended = bytes && upload_->Append(bytes->data(), bytes->size());
        const std::string refusal = UploadRefusal();
        const bool taken = appended || (bytes && refusal.empty() &&
                                        upload_->WriteError() == platform::FileError::None);
        if (!taken) {
            if (bytes) {
                session_.Log(!refusal.empty() ? uploadRefusalLevel_ : kLogError,
                             uploadWhat_ + " could not be stored: " +
                                 (!refusal.empty() ? refusal
                                  : upload_->WriteError() == platform::FileError::DiskFull
                                      ? "no space left on the device"
                                      : "its content could not be written"));
            }
            DropUpload();
            session_.Send(
                protocol::BuildStatusAnswer(Command::TXFileClient2Server, Status::Refused));
            return;
        }
    }
    session_.Send(protocol::BuildStatusAnswer(Command::TXFileClient2Server, Status::Done));
}

TransferCommands::UploadKind TransferCommands::EndUpload() {
    const UploadKind kind = uploadKind_;
    uploadKind_ = UploadKind::None;
    return kind;
}

std::unique_ptr<ContainerUnpacker> TransferCommands::TakeUpload() {
    return std::move(upload_);
}

void TransferCommands::AfterLogout() {
    downloadIsServerLogs_ = false;
    DropUpload();
}

void TransferCommands::EndOfConnection() {
    ForgetDownload();
    DropUpload();
}

}  // namespace quillbox::server
