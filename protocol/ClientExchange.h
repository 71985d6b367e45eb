// The wire steps of the peers' protocol engine: one connection and session key, one request at
// a time, each command wrapped in a step with a yes/no result and its fixed report texts. The
// ClientSession builds its jobs from these steps; nothing else composes them (tests drive them
// to check the bytes). Used by one thread; owns its connection.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/program/WorkingFolders.h"
#include "protocol/SessionReporter.h"
#include "protocol/socket/ProtocolSocket.h"
#include "protocol/wire/Packet.h"

namespace quillbox::protocol {

class ReplaceGuard;
class ServerPin;
class TransferObserver;

// What the silence after a log-in (or a session-key request) means on the old wire.
inline constexpr const char* kLoginNotAccepted =
    "the server did not accept the log-in: user, password, project or global key wrong?";

struct ClientSessionSettings {
    std::string serverAddress;
    int serverPort = 50000;
    std::string globalKey;
    std::string localRoot;                 // the project's root folder on this machine
    std::string tempFolder = kTempFolder;  // where the server's result is received
    int exchangePauseMs = 0;               // after every exchange
    int commandTimeoutMs = 5000;
    int downloadTimeoutMs = 2500;  // FileReadyForTX and the first four bytes of FileTX
    int restTimeoutMs = 500;       // the rest of an answer and a data block
    // How many "not ready" answers a download waits through; 0: as many as the server gives.
    int readyPollCount = 0;
    // How long a download of the listing or of a file waits for "ready": readyBaseMs, plus for
    // a file the time the project's listed total size takes at readyBytesPerSecond (the most a
    // server can need to prepare any of its files).
    int readyBaseMs = 60'000;
    std::uint64_t readyBytesPerSecond = 4u << 20;
    // Deflated bytes of an upload kept in memory; a larger file is deflated again as it is sent.
    std::size_t containerMemory = 8u << 20;
    // The program's shutting-down flag, read between blocks; none: never shutting down.
    const std::atomic<bool>* shuttingDown = nullptr;
    // Told how downloads and uploads progress; none: nobody is told.
    TransferObserver* observer = nullptr;
    // Told before a download replaces an existing local file; none: it is replaced.
    ReplaceGuard* replaceGuard = nullptr;
    // The project's total size as the server's listing names it: no downloaded file may unpack
    // to more. Set by FetchServerResult, so the cycle's further connections, made from these
    // settings, hold to it too; none while no listing named one.
    std::optional<std::uint64_t> listedTotalSize;
    // Which wire the jobs go over. The programs take Own unless the server speaks only the
    // old wire (OlderServer); the old wire is what the engine's own tests drive.
    enum class Transport { OldWire, Own };
    Transport transport = Transport::OldWire;
    // Own: the server identity accepted, shared by the program's sessions; none: every
    // session pins on its own.
    std::shared_ptr<ServerPin> pin;
};

class ClientExchange {
  public:
    // Failure kinds whose balloon is shown once until the step succeeds again.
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
    enum class Readiness { Ready, NotReady, NoAnswer };
    enum class BlockOutcome { Done, Refused, Failed };

    ClientExchange(ClientSessionSettings settings, std::unique_ptr<SessionReporter> reporter,
                   SessionPolicy policy = SessionPolicy::Client());
    ~ClientExchange();
    ClientExchange(const ClientExchange&) = delete;
    ClientExchange& operator=(const ClientExchange&) = delete;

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
    Readiness FileReadyForTX();
    // One block of the prepared download (its bytes in FileData()), or count 0 at its end.
    bool FileTX(std::size_t& count);
    std::span<const std::uint8_t> FileData() const { return fileData_; }

    bool PrepareTransmitFile(const std::string& folder, const std::string& file,
                             std::uint64_t lastWriteTime, std::uint64_t size);
    // One block of an upload (at most 1280 bytes), or the end of the upload when bytes is empty.
    BlockOutcome TXFileClient2Server(std::span<const std::uint8_t> bytes);

    bool DeleteServerFile(const std::string& folder, const std::string& file);
    bool ChangeUserPassword(const std::string& oldPassword, const std::string& newPassword,
                            const std::string& user, const std::string& project);
    bool ChangeServerRemotePassword(const std::string& oldPassword, const std::string& newPassword);

    // Closes the connection (the remote tool's end of an action).
    void CloseConnection();

    // Reporting for the jobs built on the steps.
    void Report(std::int32_t level, const std::string& text);
    void ReportSuccess(std::int32_t level, const std::string& text);
    void Announce(Failure kind, const std::string& text);
    void Rearm(Failure kind);
    SessionReporter* Reporter() const { return reporter_.get(); }
    const SessionPolicy& Policy() const { return policy_; }
    bool ShuttingDown() const;

    bool IsConnected() const { return connected_; }
    // The connection can carry no further request: the peer closed it, a send failed, an answer
    // came corrupt, out of turn or cut short, or three requests in a row got none. One request
    // left without answer (the server's way to refuse it) does not count. Cleared by a connect.
    bool ConnectionLost() const { return connectionLost_; }
    // The last Warning or Error text since ClearLastFailure; empty when there was none.
    const std::string& LastFailure() const { return lastFailure_; }
    // What went wrong on the wire or at the server with it, in a few words ("no answer within
    // 5 s", "connection cut after 3 bytes", "corrupt answer", "the server refused it"); empty
    // when the text says all there is.
    const std::string& LastCause() const { return lastCause_; }
    // The text and cause of a failure that was logged elsewhere.
    void NoteFailure(std::string text, std::string cause = {}) {
        lastFailure_ = std::move(text);
        lastCause_ = std::move(cause);
    }
    void ClearLastFailure() {
        lastFailure_.clear();
        lastCause_.clear();
    }
    void SetCause(std::string cause) { lastCause_ = std::move(cause); }
    bool IsLoggedIn() const { return loggedIn_; }
    bool Announced(Failure f) const { return announced_[static_cast<std::size_t>(f)]; }
    const Key& SessionKey() const { return sessionKey_; }
    const ClientSessionSettings& Settings() const { return settings_; }
    ClientSessionSettings& MutableSettings() { return settings_; }
    void SetReporter(std::unique_ptr<SessionReporter> reporter) { reporter_ = std::move(reporter); }
    const std::string& ProjectName() const { return project_; }
    const ProtocolSocket& Connection() const { return *connection_; }
    std::span<std::uint8_t> SendBuffer() { return sendBuffer_; }
    std::span<const std::uint8_t> ReceiveBuffer() const { return receiveBuffer_; }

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
    void ReportDamagedBlock(const std::string& text);
    void Pause() const;
    // Answer bytes pass through a buffer, so that one read takes an answer and its data block:
    // count bytes, or fewer when timeoutMs passes first. Bytes beyond count wait for the next.
    std::size_t Receive(std::uint8_t* out, std::size_t count, int timeoutMs);
    // A new or closed connection: nothing received is kept.
    void ForgetReceived() { inboxStart_ = inboxEnd_ = 0; }

    ClientSessionSettings settings_;
    std::unique_ptr<SessionReporter> reporter_;
    SessionPolicy policy_;
    std::unique_ptr<ProtocolSocket> connection_;

    std::array<std::uint8_t, kReadUnit> sendBuffer_{};
    std::array<std::uint8_t, kReadUnit> receiveBuffer_{};
    std::size_t received_ = 0;
    std::array<std::uint8_t, 2 * kReadUnit> inbox_{};  // received, not yet taken
    std::size_t inboxStart_ = 0, inboxEnd_ = 0;
    Bytes fileData_;  // the file bytes of the last FileTX block

    Key sessionKey_{};
    std::string project_, user_, password_, clientName_;

    bool connected_ = false;
    bool connectionLost_ = false;
    int unansweredInRow_ = 0;
    std::string lastFailure_;
    std::string lastCause_;
    bool loggedIn_ = false;
    std::array<bool, static_cast<std::size_t>(Failure::Count)> announced_{};
};

}  // namespace quillbox::protocol
