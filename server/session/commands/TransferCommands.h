// The transfers of one connection: the archive a download sends block by block (FileReadyForTX,
// FileTX) and the archive the blocks of an upload are appended to (TXFileClient2Server). The
// file and remote-administration commands prepare them. The archives are copies of project
// files or of the server's configuration: only the owner may read them, and each is deleted
// when its transfer ends. Used only by the connection's thread.
#pragma once

#include <string>

#include "platform/File.h"
#include "protocol/wire/Packet.h"

namespace quillbox::server {

class Session;

class TransferCommands {
  public:
    // Which prepare command opened the upload; its end of upload finishes that one.
    enum class UploadKind { None, UserFile, ConfigFile };

    explicit TransferCommands(Session& session) : session_(session) {}
    TransferCommands(const TransferCommands&) = delete;
    TransferCommands& operator=(const TransferCommands&) = delete;

    void HandleFileReadyForTX(protocol::ByteSpan packet);
    void HandleFileTX(protocol::ByteSpan packet);

    // No download is offered until the next OfferDownload.
    void ForgetDownload();
    // FileTX sends this archive from its start; serverLogs: the remote tool's log archive.
    void OfferDownload(const std::string& archive, bool serverLogs);
    bool ServerLogsDownload() const { return downloadIsServerLogs_; }

    // Opens a new, empty archive for the blocks of an upload (a download prepared before is
    // gone). ExpectUpload then says whose end of upload it is, once the prepare is answered.
    bool OpenUpload(const std::string& archive);
    void ExpectUpload(UploadKind kind) { uploadKind_ = kind; }
    // One block of an upload, answered; a block that cannot be taken drops the upload.
    void ReceiveBlock(protocol::ByteSpan packet);
    // The end of an upload: closes its archive and says which prepare command it belongs to.
    UploadKind EndUpload();
    // Closes an open upload; its end then puts nothing in place.
    void DropUpload();
    // Drops the upload and deletes its archive: once its end has been handled, or when it can
    // no longer end (log-out, end of the connection).
    void RemoveUploadArchive();

    // After a log-out: the log archive is no longer the remote tool's to fetch.
    void AfterLogout();
    void EndOfConnection();

  private:
    void CloseDownloadFile();

    Session& session_;
    bool downloadReady_ = false;
    bool downloadIsServerLogs_ = false;
    std::string downloadArchive_;
    platform::File downloadFile_;  // the archive FileTX is sending; open between blocks
    UploadKind uploadKind_ = UploadKind::None;
    std::string uploadArchive_;
    platform::File uploadFile_;
};

}  // namespace quillbox::server
