// The peers' protocol engine: one connection and session key, one request at a time, every
// command wrapped in an operation with a yes/no result and fixed report texts; the client and the
// remote tool run it with their own SessionReporter and SessionPolicy. Used by one thread (its
// project worker, or the dialog thread); the session owns its connection and archive file.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/program/WorkingFolders.h"
#include "platform/File.h"
#include "protocol/SessionReporter.h"
#include "protocol/socket/CSocketClass.h"
#include "protocol/wire/Packet.h"

namespace quillbox::protocol {

struct ClientSessionSettings {
    std::string serverAddress;
    int serverPort = 50000;
    std::string globalKey;
    std::string localRoot;                 // the project's root folder on this machine
    std::string tempFolder = kTempFolder;  // the archives and "transfer.dat"
    int exchangePauseMs = 5;               // after every exchange
    int commandTimeoutMs = 5000;
    int downloadTimeoutMs = 2500;  // FileReadyForTX and the first four bytes of FileTX
    int restTimeoutMs = 500;       // the rest of an answer and a data block
    int readyPollCount = 120;
    // The program's shutting-down flag, read between blocks; none: never shutting down.
    const std::atomic<bool>* shuttingDown = nullptr;
};

class ClientSession {
  public:
    // Failure kinds whose balloon is shown once until the operation succeeds again.
    enum class Failure {
        ConnectLogin,
        Logout,
        ServerXml,
        ReceivePreparation,
        Delete,
        Password,
        TransmitPreparation,
        Transmission,
        Count
    };

    ClientSession(ClientSessionSettings settings, std::unique_ptr<SessionReporter> reporter,
                  SessionPolicy policy = SessionPolicy::Client());
    ~ClientSession();
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    // Sends the first requestLength bytes of the send buffer and reads the answer into the
    // receive buffer: fixed, expectedLength bytes at once; otherwise the 4-byte header first and
    // then length + 1 bytes within restTimeoutMs. Checks marker, check byte and command id.
    bool SendCommand(std::string_view name, std::uint8_t command, std::size_t requestLength,
                     std::size_t expectedLength, int timeoutMs, bool fixed, std::size_t& received);

    // Creates the connection's socket (the client does this when it makes the session).
    bool CreateConnection();
    // Creates the socket (show errors on), then switches error boxes off and connects.
    bool Connect();
    bool ConnectAndLogin(const std::string& project, const std::string& user,
                         const std::string& password, const std::string& clientName);
    bool GetSessionKey();
    bool Login();
    bool LoginServerRemote(const std::string& password);
    bool Logout();
    // Over the open connection, or over a connection of its own that it closes again.
    bool Ping();

    bool PrepareXMLFile();
    bool PrepareReceiveFile(const std::string& folder, const std::string& file);
    bool PrepareXMLConfigFile(const std::string& name);
    bool PrepareServerLogs();
    bool FileReadyForTX();
    bool FileTX(std::size_t& count);
    // The file bytes of the last FileTX block.
    std::span<const std::uint8_t> FileData() const { return fileData_; }
    // Fetches the prepared archive into Temp\<project>.zip and unpacks it to Temp\transfer.dat.
    bool ReceivePreparedFile();
    // Fetches the prepared archive into archivePath, as it arrives (not unpacked).
    bool ReceivePreparedArchive(const std::string& archivePath);
    bool DownloadFile(const std::string& folder, const std::string& file, std::uint32_t timeLow,
                      std::uint32_t timeHigh);

    bool PrepareTransmitFile(const std::string& folder, const std::string& file,
                             std::uint32_t timeLow, std::uint32_t timeHigh, std::uint32_t sizeLow,
                             std::uint32_t sizeHigh);
    // One block of Temp\<project>.zip, or the end of the upload (count 0).
    bool TXFileClient2Server(const std::string& folder, const std::string& file,
                             std::size_t& count);
    // The same, reading the given archive (the remote tool's upload).
    bool TXFileClient2Server(const std::string& archivePath, std::size_t& count);
    bool UploadFile(const std::string& folder, const std::string& file, std::uint32_t timeLow,
                    std::uint32_t timeHigh, std::uint32_t sizeLow, std::uint32_t sizeHigh);

    bool DeleteServerFile(const std::string& folder, const std::string& file);
    bool ChangeUserPassword(const std::string& oldPassword, const std::string& newPassword,
                            const std::string& user, const std::string& project,
                            std::uintptr_t projectEntry);
    bool ChangeServerRemotePassword(const std::string& oldPassword, const std::string& newPassword);

    // Closes the connection (the remote tool's end of an action).
    void CloseConnection();

    bool IsConnected() const { return connected_; }
    bool IsLoggedIn() const { return loggedIn_; }
    bool Announced(Failure f) const { return announced_[static_cast<std::size_t>(f)]; }
    // What WM_RENEW_SESSION carries to name this session's connection.
    std::uintptr_t ConnectionHandle() const;
    const Key& SessionKey() const { return sessionKey_; }
    const ClientSessionSettings& Settings() const { return settings_; }
    void SetGlobalKey(std::string key) { settings_.globalKey = std::move(key); }
    void SetLocalRoot(std::string root) { settings_.localRoot = std::move(root); }
    void SetReporter(std::unique_ptr<SessionReporter> reporter) { reporter_ = std::move(reporter); }
    void SetServer(std::string address, int port);
    const std::string& ProjectName() const { return project_; }
    CSocketClass& Connection() { return *connection_; }
    std::span<std::uint8_t> SendBuffer() { return sendBuffer_; }
    std::span<const std::uint8_t> ReceiveBuffer() const { return receiveBuffer_; }

    // Temp\<project>.zip and Temp\transfer.dat.
    std::string ArchivePath() const;
    std::string TransferPath() const;

  private:
    bool Exchange(Command c, const Bytes& request, std::size_t expected, int timeoutMs, bool fixed);
    // The plaintext (which may hold a password) is wiped once it is encrypted.
    bool SendEncrypted(Command c, std::optional<Bytes> plaintext, std::size_t expected);
    // The pattern of the single commands answered done: success text, or failure text and
    // the balloon of its kind.
    bool DoneOperation(Command c, std::optional<Bytes> plaintext, Failure kind,
                       const std::string& successText, std::int32_t successLevel,
                       const std::string& failureText);
    bool AnswerIs(Status s) const;
    void Report(std::int32_t level, const std::string& text);
    void ReportSuccess(std::int32_t level, const std::string& text);
    void Announce(Failure kind, const std::string& text);
    void Rearm(Failure kind);
    bool ShuttingDown() const;
    void Pause() const;
    enum class BlockOutcome { Done, Refused, Failed };
    BlockOutcome SendBlock(const std::string& archivePath, std::size_t& count, bool& ended);
    void CloseUploadArchive();

    ClientSessionSettings settings_;
    std::unique_ptr<SessionReporter> reporter_;
    SessionPolicy policy_;
    std::unique_ptr<CSocketClass> connection_;
    platform::File archive_;

    std::array<std::uint8_t, kReadUnit> sendBuffer_{};
    std::array<std::uint8_t, kReadUnit> receiveBuffer_{};
    std::size_t received_ = 0;
    Bytes fileData_;  // the file bytes of the last FileTX block

    Key sessionKey_{};
    std::string project_, user_, password_, clientName_;

    bool connected_ = false;
    bool loggedIn_ = false;
    bool uploadArchiveOpen_ = false;
    std::array<bool, static_cast<std::size_t>(Failure::Count)> announced_{};
};

}  // namespace quillbox::protocol
