#include "server/session/own/OwnSessionHandler.h"

#include <openssl/crypto.h>

#include <optional>

#include "common/crypto/Credentials.h"
#include "common/crypto/SecretWipe.h"
#include "common/text/Text.h"
#include "platform/BelowRoot.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/StopPoint.h"
#include "protocol/own/Payload.h"
#include "protocol/own/TlsConnection.h"
#include "protocol/wire/TransferNames.h"
#include "server/admin/ServerLogsArchive.h"
#include "server/model/ProjectRuntimeTable.h"
#include "server/model/ScanResultFiles.h"
#include "server/model/ServerPaths.h"
#include "server/model/ServerProject.h"
#include "server/model/ServerStopping.h"
#include "server/model/ServerUser.h"
#include "server/model/UploadTempFiles.h"
#include "server/session/LoginPasswords.h"
#include "server/session/ServerConnection.h"
#include "server/session/SessionLogout.h"
#include "server/session/SessionNotices.h"
#include "server/session/commands/FileDecisions.h"
#include "server/session/commands/PasswordCommands.h"
#include "server/session/commands/RemoteCommands.h"
#include "server/session/notify/SubscriptionHandOver.h"
#include "server/session/own/ListingDigestCache.h"
#include "server/session/own/ListingHistory.h"
#include "server/session/own/SameSecret.h"

namespace quillbox::server {

namespace own = protocol::own;
using own::FrameHeader;
using own::FrameType;
using own::ResultCode;

namespace {

// A listing waits for the project's first scan this long, within the minute a client gives an
// answer.
constexpr std::int64_t kFirstScanWaitMs = 45'000;
constexpr std::int64_t kFirstScanPollMs = 200;

constexpr int kReadWaitMs = 100;  // between checks of the slot's stop events
constexpr int kHandshakeMs = 10'000;

std::string FolderFile(const std::string& folder, const std::string& file) {
    return platform::JoinPath(folder, file);
}

// A file opened for reading, as the content reader of a download.
struct OpenedFile {
    platform::File file;
    std::int64_t length = -1;

    // Reached from root without following a link: one swapped in since the check is refused.
    bool Open(const std::string& root, const std::string& path) {
        platform::File::Mode mode;
        mode.access = platform::File::Access::Read;
        return file.OpenBelow(root, path, mode) == platform::FileError::None &&
               file.Length(length) == platform::FileError::None && length >= 0;
    }
    ContentReader Reader() {
        return [this](std::uint8_t* out, std::size_t count) -> std::size_t {
            std::size_t got = 0;
            return file.Read(out, count, got) == platform::FileError::None ? got : 0;
        };
    }
};

// The content of an upload as it arrives, written under its temporary name. With a root, the
// folders and the file are reached from it without following a link (a project's tree).
class TemporaryWriter {
  public:
    bool Open(const std::string& root, const std::string& folder, const std::string& path,
              bool ownerOnly) {
        const bool folderThere =
            root.empty() ? platform::fs::IsFolder(folder) || platform::fs::CreateFolderPath(folder)
                         : platform::fs::CreateFolderPathBelow(root, folder);
        if (!folderThere) {
            return false;
        }
        platform::File::Mode mode;
        mode.access = platform::File::Access::Write;
        mode.create = true;
        mode.truncate = true;
        mode.ownerOnly = ownerOnly;
        root_ = root;
        path_ = path;
        open_ = (root.empty() ? file_.Open(path, mode) : file_.OpenBelow(root, path, mode)) ==
                platform::FileError::None;
        return open_;
    }
    own::ByteSink Sink() {
        return [this](std::span<const std::uint8_t> bytes) {
            error_ = file_.Write(bytes.data(), bytes.size());
            return error_ == platform::FileError::None;
        };
    }
    // The time, when given, is set on the open file: the content never shows another one.
    bool Close(std::optional<platform::FileTime> time = std::nullopt) {
        const bool timed = !time || file_.SetTimes(*time, *time) == platform::FileError::None;
        return file_.Close() == platform::FileError::None && timed &&
               error_ == platform::FileError::None;
    }
    bool DiskFull() const { return error_ == platform::FileError::DiskFull; }
    // Removes what was written unless it was taken.
    ~TemporaryWriter() {
        if (open_ && !kept_) {
            file_.Close();
            if (root_.empty()) {
                platform::fs::Delete(path_);
            } else {
                platform::fs::DeleteBelow(root_, path_);
            }
        }
    }
    void Keep() { kept_ = true; }

  private:
    platform::File file_;
    std::string root_;
    std::string path_;
    bool open_ = false;
    bool kept_ = false;
    platform::FileError error_ = platform::FileError::None;
};

std::string DecoderProblem(own::ContentDecoder::Outcome outcome) {
    switch (outcome) {
        case own::ContentDecoder::Outcome::HashMismatch:
            return "the content does not match its SHA-256";
        case own::ContentDecoder::Outcome::SizeMismatch:
            return "the content does not have the announced size";
        case own::ContentDecoder::Outcome::Corrupt:
            return "the compressed content is damaged";
        case own::ContentDecoder::Outcome::SinkFailed:
            return "its content could not be written";
        case own::ContentDecoder::Outcome::Ok:
            break;
    }
    return {};
}

}  // namespace

void OwnSessionHandler::Serve(ServerConnection& connection, SessionContext context,
                              std::span<const std::uint8_t> firstBytes, const StreamHooks& hooks) {
    hooks_ = hooks;
    const std::shared_ptr<own::TlsContext> tlsContext = context.tls;
    session_.Attach(connection, std::move(context));
    if (!tlsContext) {
        session_.LogPeerWarning("own protocol refused, the server has no identity, " +
                                session_.FromPeer());
        session_.ReportUnloggedWarnings();
        session_.Detach();
        return;
    }
    // On the heap: a subscription takes both over to the event loop.
    auto transport = std::make_unique<HandOverTransport>(connection, firstBytes);
    auto tlsOwned = std::make_unique<own::TlsConnection>(tlsContext, *transport);
    own::TlsConnection& tls = *tlsOwned;
    bool handedOver = false;
    if (!tls.Accept(kHandshakeMs)) {
        session_.LogPeerWarning("TLS handshake failed (" + tls.LastError() + ") " +
                                session_.FromPeer());
    } else {
        // The loop reads after every answer, which sends what waits: answers to requests sent
        // ahead leave together.
        tls.HoldWritesUntilRead();
        own::FrameChannel frames(tls);
        frames_ = &frames;
        for (;;) {
            if (hooks_.stop && hooks_.stop()) {
                break;
            }
            FrameHeader header;
            const auto status = frames.Read(header, kReadWaitMs);
            if (status == own::FrameChannel::ReadStatus::Timeout) {
                continue;
            }
            if (status == own::FrameChannel::ReadStatus::Closed) {
                break;
            }
            if (hooks_.activity) {
                hooks_.activity();
            }
            if (status == own::FrameChannel::ReadStatus::Malformed) {
                ProtocolError("malformed frame header");
                break;
            }
            const Next next = Handle(header);
            if (next == Next::HandOver) {
                handedOver =
                    HandOverSubscription(connection, transport, tlsOwned, subscribed_, session_);
                break;
            }
            if (next == Next::Close) {
                break;
            }
        }
        if (!handedOver) {
            tls.Close();
        }
        frames_ = nullptr;
    }
    // As the old wire's end of a connection: the log-out line of a user who did not log out.
    session_.ReportUnloggedWarnings();
    if (session_.userLoggedIn && session_.currentUser != nullptr &&
        session_.currentProject != nullptr) {
        session_.WriteUserActivity("User " + session_.currentUser->userName +
                                   " logged out on project " + session_.currentProject->name + " " +
                                   session_.FromPeer());
    }
    session_.ClearLogin();
    session_.Detach();
}

bool OwnSessionHandler::NamesTravel(const std::string& folder, const std::string& file) const {
    // Only names a scan can list: UTF-8 always (the listings are), the old wire's limits only
    // without UTF-8 names. The path checks of the file commands come after this.
    if (names_ == protocol::NameRule::Utf8) {
        return protocol::PathTravels(folder, file, protocol::NameRule::Utf8);
    }
    return IsValidUtf8(folder) && IsValidUtf8(file);
}

OwnSessionHandler::Next OwnSessionHandler::ProtocolError(const std::string& why) {
    session_.LogPeerWarning("own protocol: " + why + ", connection closed, " + session_.FromPeer());
    frames_->SendError(0, ResultCode::BadRequest, why);
    return Next::Close;
}

OwnSessionHandler::Next OwnSessionHandler::Answer(std::uint32_t id, ResultCode code,
                                                  const std::string& message) {
    return frames_->SendResult(id, code, message) ? Next::Continue : Next::Close;
}

OwnSessionHandler::Next OwnSessionHandler::SendOutcomeToNext(SendOutcome outcome) {
    return outcome == SendOutcome::Broken ? Next::Close : Next::Continue;
}

OwnSessionHandler::Next OwnSessionHandler::Handle(const FrameHeader& header) {
    if (header.type == FrameType::Hello) {
        return HandleHello(header);
    }
    if (!helloDone_) {
        return ProtocolError("the first request must be HELLO");
    }
    const bool user = session_.userLoggedIn;
    const bool remote = session_.remoteLoggedIn;
    struct Route {
        FrameType type;
        enum class Needs { Nothing, User, Remote } needs;
        Next (OwnSessionHandler::*handle)(const FrameHeader&);
    };
    using N = Route::Needs;
    static constexpr Route kRoutes[] = {
        {FrameType::Login, N::Nothing, &OwnSessionHandler::HandleLogin},
        {FrameType::LoginRemote, N::Nothing, &OwnSessionHandler::HandleLoginRemote},
        {FrameType::Logout, N::Nothing, &OwnSessionHandler::HandleLogout},
        {FrameType::Listing, N::User, &OwnSessionHandler::HandleListing},
        {FrameType::Download, N::User, &OwnSessionHandler::HandleDownload},
        {FrameType::Upload, N::User, &OwnSessionHandler::HandleUpload},
        {FrameType::Delete, N::User, &OwnSessionHandler::HandleDelete},
        {FrameType::ChangePassword, N::User, &OwnSessionHandler::HandleChangePassword},
        {FrameType::ScanResultChanged, N::User, &OwnSessionHandler::HandleScanResultChanged},
        {FrameType::Subscribe, N::Nothing, &OwnSessionHandler::HandleSubscribe},
        {FrameType::ListingSince, N::User, &OwnSessionHandler::HandleListingSince},
        {FrameType::UploadConfig, N::Remote, &OwnSessionHandler::HandleUploadConfig},
        {FrameType::DownloadLogs, N::Remote, &OwnSessionHandler::HandleDownloadLogs},
        {FrameType::ChangeRemotePassword, N::Remote,
         &OwnSessionHandler::HandleChangeRemotePassword},
    };
    if (header.type == FrameType::Ping) {
        return Answer(header.requestId, ResultCode::Ok);
    }
    for (const Route& route : kRoutes) {
        if (route.type != header.type) {
            continue;
        }
        const bool allowed = route.needs == N::Nothing || (route.needs == N::User && user) ||
                             (route.needs == N::Remote && remote);
        if (!allowed) {
            session_.LogPeerWarning("own protocol: request " +
                                    std::to_string(static_cast<int>(header.type)) +
                                    " refused, not logged in for it, " + session_.FromPeer());
            if (header.type == FrameType::Upload || header.type == FrameType::UploadConfig) {
                return RefuseUpload(header.requestId, ResultCode::NotAllowed,
                                    "not logged in for this request");
            }
            return Answer(header.requestId, ResultCode::NotAllowed,
                          "not logged in for this request");
        }
        return (this->*route.handle)(header);
    }
    // DATA outside an upload and the server's own answer types.
    return ProtocolError("a frame out of place (type " +
                         std::to_string(static_cast<int>(header.type)) + ")");
}

OwnSessionHandler::Next OwnSessionHandler::HandleHello(const FrameHeader& header) {
    if (helloDone_) {
        return ProtocolError("a second HELLO");
    }
    own::PayloadReader reader(frames_->Payload());
    const std::uint16_t version = reader.U16();
    const std::uint32_t features = reader.U32();
    if (!reader.Complete() || version == 0) {
        return ProtocolError("HELLO cannot be read");
    }
    helloDone_ = true;
    features_ = features & own::kKnownFeatures;
    if (!session_.Context().subscriptions) {
        features_ &= ~own::kFeatureNotices;  // nothing would send them
    }
    if (!session_.Context().listings) {
        features_ &= ~own::kFeatureListingDifferences;
    }
    if ((features_ & own::kFeatureUtf8Names) != 0) {
        names_ = protocol::NameRule::Utf8;
    }
    own::PayloadWriter answer;
    answer.U16(std::min(version, own::kProtocolVersion)).U32(features_).Str("Quillbox server");
    return frames_->Send(FrameType::HelloOk, 0, header.requestId, answer.Data()) ? Next::Continue
                                                                                 : Next::Close;
}

OwnSessionHandler::Next OwnSessionHandler::HandleLogin(const FrameHeader& header) {
    own::PayloadReader reader(frames_->Payload());
    const std::string user = reader.Str();
    const std::string project = reader.Str();
    std::string password = reader.Str();
    const std::string clientName = reader.Str();
    std::string globalKey = reader.Str();
    const ScopedWipe wipePassword(password);
    const ScopedWipe wipeKey(globalKey);
    if (!reader.Complete()) {
        return ProtocolError("LOGIN cannot be read");
    }
    // A new log-in ends the one before, as on the old wire.
    session_.ClearLogin();
    const LoginAccount account = LoginAccount::User(project, user);
    if (!loginGate_.Admit(account)) {
        return Answer(header.requestId, ResultCode::Throttled,
                      "too many failed log-ins from this address; try again in a few minutes");
    }
    const char* reason = nullptr;
    UserLoginMatch check;
    if (!SameSecret(globalKey, session_.Context().globalKey)) {
        reason = "wrong global key";
    } else {
        check = MatchUserLogin(session_.Context(), project, user, password);
        if (check.user == nullptr) {
            reason = check.reason;
        }
    }
    loginGate_.Settle(account, reason == nullptr);
    if (reason != nullptr) {
        session_.LogPeerWarning("Login refused for user '" + PrintableForLog(user) +
                                "' on project '" + PrintableForLog(project) + "' (" + reason +
                                ") " + session_.FromPeer());
        return Answer(header.requestId, ResultCode::LoginRefused, own::kLoginRefusedText);
    }
    session_.currentProject = check.project;
    session_.currentUser = check.user;
    session_.userLoggedIn = true;
    session_.NoteLoggedIn();
    const std::string text = "User " + check.user->userName + " logged in on project " +
                             check.project->name + " " + session_.FromPeer();
    session_.WriteUserActivity(text);
    session_.Log(kLogInfo, text);
    return Answer(header.requestId, ResultCode::Ok);
}

OwnSessionHandler::Next OwnSessionHandler::HandleLoginRemote(const FrameHeader& header) {
    own::PayloadReader reader(frames_->Payload());
    std::string password = reader.Str();
    std::string globalKey = reader.Str();
    const ScopedWipe wipePassword(password);
    const ScopedWipe wipeKey(globalKey);
    if (!reader.Complete()) {
        return ProtocolError("LOGIN_REMOTE cannot be read");
    }
    session_.ClearLogin();
    if (!loginGate_.Admit(LoginAccount::Remote())) {
        return Answer(header.requestId, ResultCode::Throttled,
                      "too many failed log-ins from this address; try again in a few minutes");
    }
    const char* reason = nullptr;
    if (!SameSecret(globalKey, session_.Context().globalKey)) {
        reason = "wrong global key";
    } else if (!session_.Context().remoteAdministrationOn) {
        reason = "remote administration is off";
    } else if (password.empty() || !MatchRemoteLogin(session_.Context(), password)) {
        reason = "wrong password";
    }
    loginGate_.Settle(LoginAccount::Remote(), reason == nullptr);
    if (reason != nullptr) {
        session_.LogPeerWarning(std::string("Remote login refused (") + reason + ") " +
                                session_.FromPeer());
        return Answer(header.requestId, ResultCode::LoginRefused, own::kLoginRefusedText);
    }
    session_.NoteLoggedIn();
    session_.remoteLoggedIn = true;
    session_.Log(kLogInfo, "remote server logged in");
    return Answer(header.requestId, ResultCode::Ok);
}

OwnSessionHandler::Next OwnSessionHandler::HandleLogout(const FrameHeader& header) {
    const std::string text = LogoutText(session_);
    session_.WriteUserActivity(text);
    const bool answered = frames_->SendResult(header.requestId, ResultCode::Ok, {});
    if (answered && !text.empty()) {
        session_.Log(kLogInfo, text);
    }
    FinishLogout(session_);
    return Next::Close;
}

std::optional<OwnSessionHandler::Next> OwnSessionHandler::ReceiveUpload(
    std::uint32_t id, own::ContentDecoder& decoder, const own::ByteSink& sink,
    own::Sha256Digest& digest) {
    switch (ReceiveContent(*frames_, id, &decoder, sink, digest, hooks_)) {
        case ReceiveOutcome::Complete:
            return std::nullopt;
        case ReceiveOutcome::Abandoned:
            return Answer(id, ResultCode::BadRequest, "the upload was abandoned; nothing stored");
        case ReceiveOutcome::Malformed:
            return ProtocolError("an upload's frames are interrupted");
        case ReceiveOutcome::Broken:
            break;
    }
    return Next::Close;
}

OwnSessionHandler::Next OwnSessionHandler::HandleListing(const FrameHeader& header) {
    if (!frames_->Payload().empty()) {
        return ProtocolError("LISTING carries nothing");
    }
    return SendListing(header.requestId, nullptr);
}

OwnSessionHandler::Next OwnSessionHandler::SendListing(std::uint32_t id,
                                                       const own::Sha256Digest* since) {
    // The project's scan replaces this file under the same lock: it is read whole under it.
    std::string content;
    const auto path = names_ == protocol::NameRule::Utf8 ? Utf8ScanResultPath : ScanResultPath;
    const std::string file =
        path(ServerPaths{}, session_.currentProject->name, session_.currentUser->userName);
    ListingDigestCache* digests = since != nullptr && session_.Context().listings
                                      ? session_.Context().listingDigests.get()
                                      : nullptr;
    std::optional<platform::fs::FileIdentity> identity;
    std::optional<ListingDigestCache::Known> unchanged;  // the client holds the current listing
    const auto readResult = [&] {
        std::shared_ptr<ProjectRuntime> runtime =
            session_.Context().runtimes
                ? session_.Context().runtimes->Find(*session_.currentProject)
                : nullptr;
        const ProjectRuntime::ScanResultHold hold(runtime.get(), *session_.currentUser);
        // Taken before the read: a file replaced in between is at worst hashed again later.
        identity = digests != nullptr ? platform::fs::IdentifyFile(file) : std::nullopt;
        if (identity) {
            unchanged = digests->Find(file, *identity);
            if (unchanged && unchanged->digest == *since && unchanged->unchanged) {
                return true;
            }
            unchanged.reset();
        }
        return platform::fs::ReadWholeFile(file, content);
    };
    bool read = readResult();
    // Right after a start the project's first scan may still be writing the user's result: the
    // listing waits for it, the connection still ending with the server.
    const auto& pause = session_.Context().pauseForLogin;
    for (std::int64_t waited = 0; !read && pause && waited < kFirstScanWaitMs;
         waited += kFirstScanPollMs) {
        if (!pause(kFirstScanPollMs)) {
            return Next::Close;
        }
        read = readResult();
    }
    if (!read) {
        return Answer(id, ResultCode::NotFound, "no scan result yet");
    }
    session_.Log(kLogInfo, "User " + session_.currentUser->userName +
                               " prepared XML result on project " + session_.currentProject->name);
    std::uint64_t time = 0;  // a listing's FILE has time 0, a difference time 1
    if (unchanged) {
        if (ListingHistory* history = session_.Context().listings.get()) {
            history->Remember(session_.currentProject->name, session_.currentUser->userName,
                              unchanged->digest, unchanged->bodies);
        }
        content = *unchanged->unchanged;
        time = 1;
    } else if (since != nullptr && ListingDifferenceFor(*since, content, file, identity)) {
        time = 1;
    }
    std::size_t at = 0;
    const ContentReader reader = [&](std::uint8_t* out, std::size_t count) {
        const std::size_t n = std::min(count, content.size() - at);
        std::copy_n(content.data() + at, n, out);
        at += n;
        return n;
    };
    return SendOutcomeToNext(
        SendContent(*frames_, id, content.size(), time, reader, hooks_, &zstd_));
}

OwnSessionHandler::Next OwnSessionHandler::HandleDownload(const FrameHeader& header) {
    own::PayloadReader reader(frames_->Payload());
    const std::string folder = reader.Str();
    const std::string file = reader.Str();
    if (!reader.Complete()) {
        return ProtocolError("DOWNLOAD cannot be read");
    }
    const std::string path = !NamesTravel(folder, file) ? ""
                             : folder.empty() || file.empty()
                                 ? ""
                                 : CheckedProjectFile(session_, folder, file);
    if (path.empty()) {
        return Answer(header.requestId, ResultCode::Conflict,
                      "the name is not allowed or passes a link");
    }
    if (!RequestFolderRights(session_, folder).visible) {
        return Answer(header.requestId, ResultCode::NotAllowed, "no right to see this folder");
    }
    OpenedFile opened;
    const auto time = platform::fs::GetLastWriteTime(path);
    if (!platform::fs::IsFile(path) || !time ||
        !opened.Open(session_.currentProject->rootPath, path)) {
        return Answer(header.requestId, ResultCode::NotFound, "no such file");
    }
    if (opened.length == 0) {
        // Emptied since the scan (an edit between truncation and writing): no scan lists an
        // empty file, so a copy sent now would stay behind on the client after a deletion.
        return Answer(header.requestId, ResultCode::NotFound, "the file is empty now");
    }
    session_.Log(kLogInfo, "File " + FolderFile(folder, file) + " prepared for TX on project " +
                               session_.currentProject->name);
    platform::StopPoint("server.download.prepared");
    return SendOutcomeToNext(
        SendContent(*frames_, header.requestId, static_cast<std::uint64_t>(opened.length),
                    static_cast<std::uint64_t>(*time), opened.Reader(), hooks_, &zstd_));
}

OwnSessionHandler::Next OwnSessionHandler::RefuseUpload(std::uint32_t id, ResultCode code,
                                                        const std::string& message) {
    own::Sha256Digest digest{};
    switch (ReceiveContent(*frames_, id, nullptr, {}, digest, hooks_)) {
        case ReceiveOutcome::Complete:
        case ReceiveOutcome::Abandoned:
            return Answer(id, code, message);
        case ReceiveOutcome::Malformed:
            return ProtocolError("an upload's frames are interrupted");
        case ReceiveOutcome::Broken:
            break;
    }
    return Next::Close;
}

OwnSessionHandler::Next OwnSessionHandler::HandleUpload(const FrameHeader& header) {
    own::PayloadReader reader(frames_->Payload());
    const std::string folder = reader.Str();
    const std::string file = reader.Str();
    const std::uint64_t time = reader.U64();
    const std::uint64_t size = reader.U64();
    const std::uint8_t encoding = reader.U8();
    if (!reader.Complete() || !own::IsKnownEncoding(encoding)) {
        return ProtocolError("UPLOAD cannot be read");
    }
    if (!NamesTravel(folder, file)) {
        return RefuseUpload(header.requestId, ResultCode::Conflict, "the name is not allowed");
    }
    const UploadPlan plan = PlanUserUpload(session_, folder, file);
    if (plan.refusal == UploadPlan::Refusal::Name) {
        RefusedForALink(session_, folder, file);  // its Warning, as over the old wire
        return RefuseUpload(header.requestId, ResultCode::Conflict,
                            "the name is not allowed or passes a link");
    }
    if (plan.refusal == UploadPlan::Refusal::Rights) {
        return RefuseUpload(header.requestId, ResultCode::NotAllowed,
                            "no right to write this folder");
    }
    const auto free = platform::fs::FreeBytes(platform::fs::IsFolder(plan.folderPath)
                                                  ? plan.folderPath
                                                  : session_.currentProject->rootPath);
    const std::string where = FolderFile(folder, file);
    if (free && *free < size) {
        // Logged as the old wire logs a full disk.
        session_.Log(kLogError, "Project " + session_.currentProject->name + ": file " + where +
                                    " from user " + session_.currentUser->userName +
                                    " could not be stored: no space left on the device");
        return RefuseUpload(header.requestId, ResultCode::NoSpace, "no space left on the device");
    }
    // The content arrives beside the target, under a name the scan never lists.
    const UploadTempClaim claim(ProjectUploadTemps(session_), plan.temporary);
    TemporaryWriter writer;
    if (!writer.Open(session_.currentProject->rootPath, plan.folderPath, plan.temporary, false)) {
        session_.Log(kLogError, "Project " + session_.currentProject->name + ": file " + where +
                                    " from user " + session_.currentUser->userName +
                                    " could not be stored: its content could not be written");
        return RefuseUpload(header.requestId, ResultCode::ServerError,
                            "the file cannot be written on the server");
    }
    session_.Log(kLogInfo,
                 "File " + where + " prepared for RX on project " + session_.currentProject->name);
    platform::StopPoint("server.upload.prepared");
    own::ContentDecoder decoder(static_cast<own::Encoding>(encoding), size, &zstd_);
    own::Sha256Digest digest{};
    std::uint64_t written = 0;
    const own::ByteSink sink = [&, toFile = writer.Sink()](std::span<const std::uint8_t> bytes) {
        const bool ok = toFile(bytes);
        written += bytes.size();
        platform::StopPoint("server.upload", written, size);
        return ok;
    };
    if (const auto stop = ReceiveUpload(header.requestId, decoder, sink, digest)) {
        return *stop;
    }
    const auto outcome = decoder.Finish(digest);
    const bool closed = writer.Close(static_cast<platform::FileTime>(time));
    if (outcome != own::ContentDecoder::Outcome::Ok || !closed) {
        const std::string problem = writer.DiskFull() ? "no space left on the device"
                                    : outcome != own::ContentDecoder::Outcome::Ok
                                        ? DecoderProblem(outcome)
                                        : "its content could not be written";
        session_.Log(kLogError, "Project " + session_.currentProject->name + ": file " + where +
                                    " from user " + session_.currentUser->userName +
                                    " could not be stored: " + problem);
        if (writer.DiskFull()) {
            return Answer(header.requestId, ResultCode::NoSpace, "no space left on the device");
        }
        return Answer(header.requestId,
                      outcome == own::ContentDecoder::Outcome::SinkFailed || !closed
                          ? ResultCode::ServerError
                          : ResultCode::BadRequest,
                      problem + "; nothing stored");
    }
    const bool stored = StoreUserUpload(
        session_, folder, file,
        [&](const std::string& target, VersionStore* versions, const std::string& relative) {
            writer.Keep();  // PlaceUpload removes it when it cannot rename it
            platform::StopPoint("server.upload.storing");
            return PlaceUpload(session_.currentProject->rootPath, plan.temporary, target, versions,
                               relative);
        });
    if (!stored) {
        return Answer(header.requestId, ResultCode::ServerError,
                      "the file could not be stored on the server");
    }
    const Next next = Answer(header.requestId, ResultCode::Ok);
    platform::StopPoint("server.upload.done");
    return next;
}

OwnSessionHandler::Next OwnSessionHandler::HandleDelete(const FrameHeader& header) {
    own::PayloadReader reader(frames_->Payload());
    const std::string folder = reader.Str();
    const std::string file = reader.Str();
    if (!reader.Complete()) {
        return ProtocolError("DELETE cannot be read");
    }
    if (!NamesTravel(folder, file)) {
        return Answer(header.requestId, ResultCode::Conflict, "the name is not allowed");
    }
    switch (DeleteUserFile(session_, folder, file)) {
        case DeleteOutcome::NotAllowed:
            return Answer(header.requestId, ResultCode::NotAllowed, "the file may not be deleted");
        case DeleteOutcome::Failed:
            return Answer(header.requestId, ResultCode::ServerError,
                          "the file could not be deleted");
        case DeleteOutcome::Removed:
            break;
    }
    NoteUserFileDeleted(session_, folder, file);
    return Answer(header.requestId, ResultCode::Ok);
}

OwnSessionHandler::Next OwnSessionHandler::HandleChangePassword(const FrameHeader& header) {
    own::PayloadReader reader(frames_->Payload());
    std::string oldPassword = reader.Str();
    std::string newPassword = reader.Str();
    const ScopedWipe wipeOld(oldPassword);
    const ScopedWipe wipeNew(newPassword);
    if (!reader.Complete()) {
        return ProtocolError("CHANGE_PASSWORD cannot be read");
    }
    const std::string project = session_.currentProject->name;
    const std::string user = session_.currentUser->userName;
    ServerUser* match = oldPassword.empty() || newPassword.empty()
                            ? nullptr
                            : MatchUserLogin(session_.Context(), project, user, oldPassword).user;
    if (match == nullptr) {
        session_.Log(kLogError, "change of password failed, could not find project/user");
        return Answer(header.requestId, ResultCode::NotAllowed, "the old password is wrong");
    }
    RequestUserPasswordChange(session_, match, project, user, newPassword);
    return Answer(header.requestId, ResultCode::Ok);
}

OwnSessionHandler::Next OwnSessionHandler::HandleScanResultChanged(const FrameHeader& header) {
    const bool changed =
        session_.currentUser != nullptr &&
        (names_ == protocol::NameRule::Utf8 ? session_.currentUser->utf8ScanResultChanged.load()
                                            : session_.currentUser->scanResultChanged.load());
    return Answer(header.requestId, changed ? ResultCode::Changed : ResultCode::Ok);
}

OwnSessionHandler::Next OwnSessionHandler::HandleUploadConfig(const FrameHeader& header) {
    own::PayloadReader reader(frames_->Payload());
    const std::string name = reader.Str();
    const std::uint64_t size = reader.U64();
    const std::uint8_t encoding = reader.U8();
    if (!reader.Complete() || !own::IsKnownEncoding(encoding)) {
        return ProtocolError("UPLOAD_CONFIG cannot be read");
    }
    if (size > kMostConfigUploadBytes) {
        return RefuseUpload(header.requestId, ResultCode::TooLarge,
                            "a configuration or rights file holds at most 8 MiB");
    }
    if (!IsPlainFileName(name)) {
        return RefuseUpload(header.requestId, ResultCode::Conflict, "the name is not allowed");
    }
    // Received under a name of this connection first, so a damaged file reaches no one.
    const ServerPaths paths;
    const std::string temporary = paths.ConfigUploadUnpacked(session_.Context().slotNumber);
    TemporaryWriter writer;
    if (!writer.Open({}, paths.temp, temporary, true)) {
        return RefuseUpload(header.requestId, ResultCode::ServerError,
                            "the file cannot be written on the server");
    }
    own::ContentDecoder decoder(static_cast<own::Encoding>(encoding), size, &zstd_);
    own::Sha256Digest digest{};
    if (const auto stop = ReceiveUpload(header.requestId, decoder, writer.Sink(), digest)) {
        return *stop;
    }
    const auto outcome = decoder.Finish(digest);
    const std::string target = paths.UploadedConfigFile(name);
    if (!writer.Close() || outcome != own::ContentDecoder::Outcome::Ok) {
        return Answer(header.requestId, ResultCode::BadRequest,
                      DecoderProblem(outcome) + "; nothing stored");
    }
    writer.Keep();
    if (!platform::fs::Move(temporary, target)) {
        platform::fs::Delete(temporary);
        return Answer(header.requestId, ResultCode::ServerError,
                      "the file could not be stored on the server");
    }
    session_.Log(kLogInfo, "XML config file prepared");
    const Next next = Answer(header.requestId, ResultCode::Ok);
    session_.Context().owner.Post(ConfigFileReceived{target});
    return next;
}

OwnSessionHandler::Next OwnSessionHandler::HandleDownloadLogs(const FrameHeader& header) {
    std::unique_ptr<ZipStreamWriter> archive =
        ServerLogsContainer(ServerLogsSources{}, ServerStopping);
    if (!archive || archive->Prepare() != ZipStreamWriter::State::Ready) {
        return Answer(header.requestId, ResultCode::ServerError,
                      "the log archive could not be made");
    }
    session_.Log(kLogWarning, "server logs prepared for download");
    const ContentReader reader = [&](std::uint8_t* out, std::size_t count) {
        return archive->Read(out, count);
    };
    return SendOutcomeToNext(SendContent(*frames_, header.requestId, archive->ArchiveSize(),
                                         platform::NowFileTime(), reader, hooks_, &zstd_));
}

OwnSessionHandler::Next OwnSessionHandler::HandleChangeRemotePassword(const FrameHeader& header) {
    own::PayloadReader reader(frames_->Payload());
    std::string oldPassword = reader.Str();
    std::string newPassword = reader.Str();
    const ScopedWipe wipeOld(oldPassword);
    const ScopedWipe wipeNew(newPassword);
    if (!reader.Complete()) {
        return ProtocolError("CHANGE_REMOTE_PASSWORD cannot be read");
    }
    if (newPassword.empty() || !RemotePasswordMatches(session_, oldPassword)) {
        session_.Log(kLogError, "server remote tool chang password failed");
        return Answer(header.requestId, ResultCode::NotAllowed, "the old password is wrong");
    }
    RequestRemotePasswordChange(session_, newPassword);
    return Answer(header.requestId, ResultCode::Ok);
}

}  // namespace quillbox::server
