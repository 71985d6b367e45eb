// The protocol state of one connection and the dispatch of its requests to the command handlers.
// Used only by its connection thread. Bytes are collected until a packet is complete, so a
// request split over several reads is served and several requests in one read are all served.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/File.h"
#include "protocol/wire/Packet.h"
#include "protocol/wire/Payloads.h"
#include "server/model/UserFolderRights.h"
#include "server/session/SessionContext.h"

namespace quillbox::server {

class ServerConnection;

class SessionHandler {
  public:
    // The remote tool's log archive: one name for all connections, deleted when any ends.
    static constexpr const char* kServerLogsArchive = ".\\Temp\\serverlogs.zip";

    SessionHandler() = default;
    SessionHandler(const SessionHandler&) = delete;
    SessionHandler& operator=(const SessionHandler&) = delete;

    // The connection (which must outlive the handler's use of it) and the slot's copies.
    void Attach(ServerConnection& connection, SessionContext context);
    // Bytes of one read; every packet completed by them is handled in order.
    void Dispatch(protocol::ByteSpan bytes);
    // Once, when the connection ends or the thread is told to stop. The connection is not used.
    void EndOfConnection();

    bool UserLoggedIn() const { return userLoggedIn_; }
    bool RemoteLoggedIn() const { return remoteLoggedIn_; }

    // Which requests a command needs met, and its length rule; a request that fails either is
    // dropped without answer and without log line.
    enum class Requirement { Nothing, UserLoggedIn, RemoteLoggedIn, UserOrServerLogs };
    enum class LengthRule { Echo, Exactly16, NotZero, Zero, Any };
    using Handler = void (SessionHandler::*)(protocol::ByteSpan packet);
    struct CommandEntry {
        std::uint8_t id;
        Requirement requirement;
        LengthRule lengthRule;
        Handler handler;  // nullptr: dropped like a request that is not allowed
    };

  private:
    void DispatchPacket(protocol::ByteSpan packet);
    bool Send(const protocol::Bytes& answer);
    void Log(std::int32_t level, const std::string& text) const;
    void WriteUserActivity(const std::string& text) const;
    void ClearLogin();
    std::string FromPeer() const;  // "from IP %s at Port %d"

    void HandlePing(protocol::ByteSpan packet);
    void HandleGetSessionKey(protocol::ByteSpan packet);
    void HandleLogin(protocol::ByteSpan packet);
    void HandleLogout(protocol::ByteSpan packet);
    void HandleLoginServerRemote(protocol::ByteSpan packet);
    void HandleFileReadyForTX(protocol::ByteSpan packet);
    void HandleScanResultChanged(protocol::ByteSpan packet);

    // Files of the logged-in user's project (FileHandlers.cpp).
    void HandlePrepareXMLFile(protocol::ByteSpan packet);
    void HandlePrepareReceiveFile(protocol::ByteSpan packet);
    void HandleFileTX(protocol::ByteSpan packet);
    void HandlePrepareTransmitFile(protocol::ByteSpan packet);
    void HandleTXFileClient2Server(protocol::ByteSpan packet);
    void HandleDeleteServerFile(protocol::ByteSpan packet);
    // Replaces the connection's archive by one holding source; download ready afterwards.
    void PackForDownload(const std::string& source);
    void CloseDownloadFile();
    std::string ConnectionArchive() const;  // ".\Temp\%s_%s_%d.zip" (project, user, slot)
    // The project file a request names, or empty when the names could leave the project root,
    // pass a symbolic link or name a system file ("~...").
    std::string CheckedProjectFile(const std::string& folder, const std::string& file) const;
    // The folder and file a request names, when the payload is well-formed and names both.
    std::optional<protocol::FolderFilePayload> RequestedFolderFile(protocol::ByteSpan packet) const;
    // The logged-in user's rights in a folder of the current project (its path).
    UserFolderRights FolderRights(const std::string& folderPath) const;
    bool CreateUploadFile(const std::string& path);
    void DropUpload();  // closes an open upload file; its end then puts nothing in place
    void FinishUserUpload();

    // Password changes (PasswordHandlers.cpp).
    void HandleChangeServerRemotePassword(protocol::ByteSpan packet);
    void HandleChangeUserPassword(protocol::ByteSpan packet);

    // The remote tool's configuration upload and log download (RemoteHandlers.cpp).
    void HandlePrepareXMLConfigFile(protocol::ByteSpan packet);
    void HandlePrepareServerLogs(protocol::ByteSpan packet);
    void FinishConfigUpload();

    static const CommandEntry* FindCommand(std::uint8_t id);

    ServerConnection* connection_ = nullptr;
    SessionContext context_;
    std::string peerAddress_;
    int peerPort_ = 0;

    ServerProject* currentProject_ = nullptr;
    ServerUser* currentUser_ = nullptr;
    bool userLoggedIn_ = false;
    bool remoteLoggedIn_ = false;
    protocol::Key sessionKey_{};  // 16 zero bytes until GetSessionKey

    bool downloadReady_ = false;
    bool downloadIsServerLogs_ = false;
    platform::File downloadFile_;  // the archive FileTX is sending; open between blocks

    // Which prepare command opened the upload file; its end of upload finishes that one.
    enum class UploadKind { None, UserFile, ConfigFile };
    UploadKind uploadKind_ = UploadKind::None;
    platform::File uploadFile_;  // the archive the blocks are appended to
    std::string uploadFolder_;
    std::string uploadFileName_;
    std::uint64_t uploadTime_ = 0;  // last-write time the uploaded file gets
    // Whose upload it is: a login as someone else in between must not finish it.
    const ServerProject* uploadProject_ = nullptr;
    const ServerUser* uploadUser_ = nullptr;
    std::string configFileName_;

    std::vector<std::uint8_t> pending_;  // bytes of a packet not yet complete
};

}  // namespace quillbox::server
