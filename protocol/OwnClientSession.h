// The jobs of ClientSession over Quillbox's own protocol: the same jobs, report texts and "~"
// temporary names as over the old wire, on one TLS connection whose server identity is pinned.
// Downloads, deletions and small uploads that the synchronisation has announced (ExpectSteps)
// are sent ahead, a window of them in flight, while the current answer streams in. Used by the
// thread of its ClientSession, which owns it; reports through that session's exchange.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "protocol/ClientExchange.h"
#include "protocol/NameRule.h"
#include "protocol/OwnClientConnection.h"
#include "protocol/SyncStepAhead.h"
#include "protocol/own/Content.h"

namespace quillbox::platform {
class FolderHandleCache;
}

namespace quillbox::protocol {

class ServerPin;
class TransferReport;

class OwnClientSession {
  public:
    // reporting: the session's exchange, for its settings, texts, balloons and last failure.
    OwnClientSession(ClientExchange& reporting, std::shared_ptr<ServerPin> pin);
    ~OwnClientSession();
    OwnClientSession(const OwnClientSession&) = delete;
    OwnClientSession& operator=(const OwnClientSession&) = delete;

    bool ConnectAndLogin(const std::string& project, const std::string& user,
                         const std::string& password, const std::string& clientName);
    // held: the listing received before; when the server knows it, only the difference comes.
    bool FetchServerResult(const std::string& target, const std::string& held = {});
    // localName: the name it is stored under in its folder instead (a conflict copy).
    bool DownloadFile(const std::string& folder, const std::string& file,
                      std::uint64_t lastWriteTime, const std::string& localName = {});
    bool UploadFile(const std::string& folder, const std::string& file,
                    std::uint64_t lastWriteTime);
    bool DeleteServerFile(const std::string& folder, const std::string& file);
    bool ChangeUserPassword(const std::string& oldPassword, const std::string& newPassword,
                            const std::string& user, const std::string& project);
    bool Logout();
    bool Ping();

    bool Connect();
    bool LoginRemote(const std::string& password);
    bool UploadConfigFile(const std::string& path, const std::string& name);
    bool DownloadServerLogs(const std::string& target);
    bool ChangeServerRemotePassword(const std::string& oldPassword, const std::string& newPassword);
    void CloseConnection();

    // The steps the synchronisation will ask for next, in order (replacing any announced
    // before). Downloads, deletions and small uploads among them go out ahead of their calls.
    void ExpectSteps(std::span<const StepAhead> steps);
    void SetPin(std::shared_ptr<ServerPin> pin) { pin_ = std::move(pin); }

    bool IsConnected() const { return connection_.IsOpen(); }
    // Why the last connect or handshake failed, in a few words.
    const std::string& ConnectReason() const { return connection_.Why(); }
    bool ConnectionLost() const { return lost_; }
    bool IsLoggedIn() const { return loggedIn_; }
    // The names this connection carries: UTF-8 once the server has granted them in its answer
    // to HELLO (known after the log-in), else the old wire's.
    NameRule Names() const {
        return (features_ & own::kFeatureUtf8Names) != 0 ? NameRule::Utf8 : NameRule::OldWire;
    }

  private:
    struct InFlight {
        std::uint32_t id = 0;
        StepAhead step;
        std::uint64_t bytes = 0;  // an upload's content, sent with its request
    };
    struct Answer {
        own::ResultCode code = own::ResultCode::Ok;
        std::string message;
    };
    enum class Received { Stored, Refused, FileFailed, Lost };
    // Where a FILE answer's content goes, and what it said about the file.
    struct FileSink {
        std::function<bool(std::span<const std::uint8_t>)> write;
        TransferReport* progress = nullptr;
        std::uint64_t size = 0;
        // Told when the server has begun the file (its FILE frame came).
        std::function<void()> started;
        // A file announced larger is refused (its content read past, nothing written).
        std::optional<std::uint64_t> mostBytes;
    };

    bool Open(const std::string& failurePrefix);
    // The local root's folders, held open for this connection's cycle.
    platform::FolderHandleCache& Folders();
    // path's folders below the root pass a symbolic link (a missing one does not).
    bool PassesALink(const std::string& path);
    // Marks the connection lost with a Warning naming why.
    bool Lost(const std::string& what);
    // Waits for the answer of request id: a RESULT (true) or a lost connection (false).
    bool AwaitResult(std::uint32_t id, Answer& answer);
    // The FILE answer of id into sink, checked by SHA-256; a RESULT instead is Refused.
    // time: the FILE's time field, when one came.
    Received ReceiveFile(std::uint32_t id, FileSink& sink, Answer& answer,
                         std::uint64_t* time = nullptr);
    // Reads and drops the answers of requests sent ahead that their steps no longer want, up to
    // (not including) the one for step, or all of them.
    bool DropAnswersBefore(const StepAhead* step);
    // The answer of request id, the oldest in flight, has been taken.
    void Settled(std::uint32_t id);
    bool DropAnswer(const InFlight& request);
    // Sends announced requests until the window is full or an upload comes next that cannot
    // go ahead.
    void FillWindow();
    // A small upload's request and content, ahead of its turn: its id (bytes: its size), or 0
    // when it goes at its turn instead.
    std::uint32_t SendUploadAhead(const StepAhead& step, std::uint64_t& bytes);
    bool AwaitUploadSentAhead(const StepAhead& step);
    // An upload's outcome reported as the old wire does.
    bool UploadAnswered(const std::string& folder, const std::string& file, const Answer& answer);
    // Makes step's request the first one in flight (sent now, or already sent ahead): its id,
    // or 0 when the connection is lost.
    // The listing (or difference) a request of type brings, stored as target; time: the FILE's.
    bool ReceiveListing(const std::string& target, own::FrameType type,
                        std::span<const std::uint8_t> payload, std::uint64_t& time);
    // Applies the difference stored as target to held and stores the listing it makes there.
    bool ApplyDifference(const std::string& target, const std::string& held);
    std::uint32_t RequestFor(const StepAhead& step);
    std::uint32_t SendStep(const StepAhead& step);
    // emptied: the file is empty now, a state no scan lists, so nothing was sent.
    bool SendUpload(const std::string& local, const std::string& folder, const std::string& file,
                    std::uint64_t lastWriteTime, TransferReport& progress, Answer& answer,
                    bool& readFailed, bool& emptied);
    bool SimpleRequest(own::FrameType type, std::span<const std::uint8_t> payload, Answer& answer);
    int AnswerTimeoutMs() const;
    bool ShuttingDown() const { return reporting_.ShuttingDown(); }
    const ClientSessionSettings& Settings() const { return reporting_.Settings(); }
    std::string Where() const;

    ClientExchange& reporting_;
    std::shared_ptr<ServerPin> pin_;
    OwnClientConnection connection_;
    std::deque<StepAhead> expected_;
    std::deque<InFlight> inFlight_;
    own::ZstdContexts zstd_;
    std::unique_ptr<platform::FolderHandleCache> folders_;
    std::string project_;
    bool lost_ = false;
    std::uint32_t features_ = 0;  // agreed at this connection's HELLO
    bool loggedIn_ = false;
};

}  // namespace quillbox::protocol
