// The transfers of one connection: the container a download sends block by block
// (FileReadyForTX, FileTX), prepared off the answer path, and the container the blocks of an
// upload are unpacked from as they arrive (TXFileClient2Server). The file and remote
// administration commands start them; no archive is ever written to disk, only the received
// file under its temporary name. Used only by the connection's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/log/LogEntry.h"
#include "common/zip/ByteSource.h"
#include "common/zip/ContainerUnpacker.h"
#include "common/zip/ZipStreamWriter.h"
#include "protocol/wire/Packet.h"
#include "server/model/UploadTempFiles.h"
#include "server/session/DownloadPreparation.h"

namespace quillbox::server {

class Session;

class TransferCommands {
  public:
    // Which prepare command opened the upload; its end of upload finishes that one.
    enum class UploadKind { None, UserFile, ConfigFile };

    explicit TransferCommands(Session& session) : session_(session) {}
    TransferCommands(const TransferCommands&) = delete;
    TransferCommands& operator=(const TransferCommands&) = delete;

    // Yes once the offered container is prepared; no while it is (after a short wait, which
    // spares a quick preparation the client's next poll) and when none is offered.
    void HandleFileReadyForTX(protocol::ByteSpan packet);
    void HandleFileTX(protocol::ByteSpan packet);

    // No download is offered until the next OfferDownload.
    void ForgetDownload();
    // FileTX sends this container once it is prepared; its preparation starts now.
    // serverLogs: the remote tool's log archive.
    void OfferDownload(std::unique_ptr<ZipStreamWriter> container, bool serverLogs);
    bool ServerLogsDownload() const { return downloadIsServerLogs_; }

    // The blocks of the next upload are unpacked into path (a download prepared before is
    // gone), its content no larger than entryLimit; temps, when given, keeps the project's scan
    // away from it meanwhile. what names the upload in the Error of a block that cannot be
    // written or is refused ("... could not be stored: why", limitWords saying what the limit
    // is). ExpectUpload then says whose end of upload it is, once the prepare is answered.
    struct UploadLimit {
        std::uint64_t bytes = 0;
        std::string words;               // "the size its request declared"
        std::int32_t level = kLogError;  // of the line that refuses a larger one
    };
    void OpenUpload(const std::string& path, const std::string& what, UploadLimit limit,
                    ExtractedAccess access = ExtractedAccess::Default,
                    UploadTempFiles* temps = nullptr);
    void ExpectUpload(UploadKind kind) { uploadKind_ = kind; }
    // The upload's file lies below root and is reached without following a link.
    void ConfineUpload(const std::string& root) {
        if (upload_) {
            upload_->ConfineTo(root);
        }
    }
    // One block of an upload, answered: refused at once when its content cannot be written.
    void ReceiveBlock(protocol::ByteSpan packet);
    // The end of an upload: says which prepare command it belongs to.
    UploadKind EndUpload();
    // The content of the upload that ended (its file is removed unless the caller keeps it);
    // null when none was opened.
    std::unique_ptr<ContainerUnpacker> TakeUpload();
    // Drops an upload under way; its end then puts nothing in place.
    void DropUpload();

    // After a log-out: the log archive is no longer the remote tool's to fetch.
    void AfterLogout();
    void EndOfConnection();

  private:
    // Why the upload's container was refused for its sizes; empty when it was not.
    std::string UploadRefusal() const;

    Session& session_;
    bool downloadOffered_ = false;
    bool downloadIsServerLogs_ = false;
    std::unique_ptr<DownloadPreparation> preparation_;
    std::unique_ptr<ByteSource> download_;  // the prepared container FileTX is sending
    UploadKind uploadKind_ = UploadKind::None;
    std::unique_ptr<UploadTempClaim> uploadClaim_;
    std::unique_ptr<ContainerUnpacker> upload_;
    std::string uploadWhat_;
    std::string uploadLimitWords_;
    std::int32_t uploadRefusalLevel_ = kLogError;
};

}  // namespace quillbox::server
