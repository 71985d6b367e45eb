// The file commands of a logged-in user: the user's scan result, downloads, uploads and
// deletions in the project's folder tree, with the paths and rights checked first. Used only by
// the connection's thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/versions/VersionStore.h"
#include "protocol/wire/Packet.h"
#include "protocol/wire/Payloads.h"
#include "server/model/UserFolderRights.h"

namespace quillbox::server {

struct ServerProject;
class ServerUser;
class Session;
class TransferCommands;
class UploadTempFiles;

class FileCommands {
  public:
    FileCommands(Session& session, TransferCommands& transfers)
        : session_(session), transfers_(transfers) {}
    FileCommands(const FileCommands&) = delete;
    FileCommands& operator=(const FileCommands&) = delete;

    void HandlePrepareXMLFile(protocol::ByteSpan packet);
    void HandlePrepareReceiveFile(protocol::ByteSpan packet);
    void HandlePrepareTransmitFile(protocol::ByteSpan packet);
    void HandleDeleteServerFile(protocol::ByteSpan packet);
    // The end of an upload that HandlePrepareTransmitFile started, while its login still holds.
    // False (and an Error logged) when the file could not be stored.
    bool FinishUserUpload();

  private:
    // An upload whose path meets a symbolic link of the tree is answered with a refusal (and a
    // Warning once per path); other unusable names stay without answer.
    void RefuseUploadThroughLink(const std::string& folder, const std::string& file);
    // Offers the container of source for download; its preparation starts now.
    // root, when given: source lies below it and is opened without following a link.
    void PackForDownload(const std::string& source, const std::string& root = {});
    // The folder and file a request names, when the payload is well-formed and names both.
    std::optional<protocol::FolderFilePayload> RequestedFolderFile(protocol::ByteSpan packet) const;
    Session& session_;
    TransferCommands& transfers_;

    std::string uploadFolder_;
    std::string uploadFileName_;
    std::uint64_t uploadTime_ = 0;  // last-write time the uploaded file gets
    // Whose upload it is: a login as someone else in between must not finish it.
    const ServerProject* uploadProject_ = nullptr;
    const ServerUser* uploadUser_ = nullptr;
};

}  // namespace quillbox::server
