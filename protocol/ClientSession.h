// The peers' protocol engine as its users see it: the jobs of a synchronisation (log in, fetch
// the server's result, download, upload and delete a file, change a password, log out, ping) and
// of the remote tool (upload a configuration, download the server's logs, change its password).
// Each job runs the wire steps of ClientExchange in their order and reports with the fixed texts;
// files travel as transfer containers that are produced and unpacked as they go, so only the
// received file itself touches the disk, under a temporary "~" name beside it until it is
// complete. Over the own protocol (the settings' transport), OwnClientSession carries the same
// jobs. Used by one thread (its project worker, or the dialog thread); owns its connection.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "protocol/ClientExchange.h"
#include "protocol/NameRule.h"
#include "protocol/SessionReporter.h"
#include "protocol/SyncStepAhead.h"
#include "protocol/TransferObserver.h"

namespace quillbox {
class ByteSource;
class ContainerUnpacker;
class ZipStreamWriter;
}  // namespace quillbox

namespace quillbox::protocol {

class OwnClientSession;
class ServerPin;
class TransferReport;

class ClientSession {
  public:
    using Failure = ClientExchange::Failure;

    ClientSession(ClientSessionSettings settings, std::unique_ptr<SessionReporter> reporter,
                  SessionPolicy policy = SessionPolicy::Client());
    ~ClientSession();
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    // The client's jobs. Files are named as the scan results name them: the folder relative to
    // the project root ("RootFolder" for the root) and the file name; times are file times and
    // sizes bytes, whole until a request is built.
    bool ConnectAndLogin(const std::string& project, const std::string& user,
                         const std::string& password, const std::string& clientName);
    // The user's scan result on the server, stored as target once it has arrived whole. held:
    // the one received before, if any; over the own protocol only its difference travels.
    bool FetchServerResult(const std::string& target, const std::string& held = {});
    // The server's file replaces the local one once it has arrived whole, with lastWriteTime;
    // stored under localName in its folder instead when one is given (a conflict copy).
    bool DownloadFile(const std::string& folder, const std::string& file,
                      std::uint64_t lastWriteTime, const std::string& localName = {});
    // A missing local file is no failure (a Warning; true): the synchronisation goes on.
    bool UploadFile(const std::string& folder, const std::string& file, std::uint64_t lastWriteTime,
                    std::uint64_t size);
    bool DeleteServerFile(const std::string& folder, const std::string& file);
    bool ChangeUserPassword(const std::string& oldPassword, const std::string& newPassword,
                            const std::string& user, const std::string& project);
    bool Logout();
    // Over the open connection, or over a connection of its own that it closes again.
    bool Ping();

    // The remote tool's jobs, on a connection it opens and closes itself.
    bool Connect();
    // Session key and the remote-administration login.
    bool LoginRemote(const std::string& password);
    // path: the XML file; name: the file name the server stores it under.
    bool UploadConfigFile(const std::string& path, const std::string& name);
    // The server's log archive, saved unchanged as target once it has arrived whole.
    bool DownloadServerLogs(const std::string& target);
    bool ChangeServerRemotePassword(const std::string& oldPassword, const std::string& newPassword);
    void CloseConnection();

    // Creates the connection's socket (the client does this when it makes the session).
    bool CreateConnection();

    // The synchronisation's next steps in order; over the own protocol their requests go out
    // ahead of the calls. Ignored by the old wire.
    void ExpectSteps(std::span<const StepAhead> steps);
    bool SpeaksOwnProtocol() const { return own_ != nullptr; }
    // The names the logged-in connection carries (the old wire's unless the own protocol's
    // server granted UTF-8 names).
    NameRule Names() const;

    bool IsConnected() const;
    // Why the last connect failed, in a few words ("Connection refused").
    std::string ConnectReason() const;
    // After a failed file job: whether the connection can carry no further job (a failure that
    // belongs to the file alone leaves it usable), and why the job failed as it was reported.
    bool ConnectionLost() const;
    const std::string& LastFailure() const { return exchange_.LastFailure(); }
    // In a few words what went wrong on the wire or at the server (ClientExchange::LastCause).
    const std::string& LastCause() const { return exchange_.LastCause(); }
    bool IsLoggedIn() const;
    bool Announced(Failure f) const { return exchange_.Announced(f); }
    const Key& SessionKey() const { return exchange_.SessionKey(); }
    const ProtocolSocket& Connection() const { return exchange_.Connection(); }
    const ClientSessionSettings& Settings() const { return exchange_.Settings(); }
    const std::string& ProjectName() const { return exchange_.ProjectName(); }
    void SetGlobalKey(std::string key);
    void SetLocalRoot(std::string root);
    void SetServer(std::string address, int port);
    void SetReporter(std::unique_ptr<SessionReporter> reporter);
    // Over the own protocol: the server identity the next connections accept.
    void SetPin(std::shared_ptr<ServerPin> pin);
    // Told how the following downloads and uploads progress (none: nobody); must outlive them.
    void SetTransferObserver(TransferObserver* observer);
    // Asked before a download replaces an existing local file (none: never asked); must
    // outlive the downloads.
    void SetReplaceGuard(ReplaceGuard* guard);

  private:
    // Over the old wire: whether every character of the names has one byte there (else a
    // Warning names the file, and nothing is sent).
    bool OldWireCarries(const std::string& folder, const std::string& file);
    // Polls FileReadyForTX at a calm pace while the server answers "not ready", for at most
    // boundMs (none: as long as it takes); what gave up is reported naming what.
    bool WaitUntilPrepared(std::optional<std::int64_t> boundMs = std::nullopt,
                           const std::string& what = {});
    // How long the server may take to prepare a file: the base plus what the listed total size
    // can explain.
    std::int64_t FileReadyBoundMs() const;
    // The prepared download, FileTX by FileTX, into the unpacker. False when it broke off.
    bool ReceiveContainer(ContainerUnpacker& unpacker, TransferReport* progress);
    // The blocks of source and then the end of the upload; sent hears how many bytes went.
    ClientExchange::BlockOutcome SendContainer(ByteSource& source,
                                               const std::function<void(std::uint64_t)>& sent);
    // Deflates an upload's container before its first block can go; the connection is kept
    // from falling silent meanwhile.
    bool PrepareContainer(ZipStreamWriter& container);
    void ReportNoSpace(const std::string& what);

    ClientExchange exchange_;
    std::unique_ptr<OwnClientSession> own_;
};

}  // namespace quillbox::protocol
