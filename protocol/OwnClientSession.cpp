#include "protocol/OwnClientSession.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/crypto/SecretWipe.h"
#include "common/log/LogEntry.h"
#include "common/zip/TransferContainer.h"
#include "platform/BelowRoot.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/FolderHandleCache.h"
#include "platform/Path.h"
#include "platform/WriteLockProbe.h"
#include "protocol/BackgroundDecode.h"
#include "protocol/ListedTotalSize.h"
#include "protocol/ReplaceGuard.h"
#include "protocol/ServerPin.h"
#include "protocol/TransferReport.h"
#include "protocol/own/Content.h"
#include "protocol/own/ListingDifference.h"
#include "protocol/own/Payload.h"
#include "protocol/wire/TransferNames.h"

namespace quillbox::protocol {
namespace {

using own::FrameHeader;
using own::FrameType;
using own::ResultCode;

// Requests sent ahead of their steps. Each is a few dozen bytes, so the window stays far below
// what the socket buffers hold and sending never waits for the server to read.
constexpr std::size_t kWindow = 256;
constexpr std::size_t kWriteBuffer = 1u << 20;
// A DATA frame's payload; the END frame adds the 32-byte hash.
constexpr std::size_t kDataFrame = own::kMaxPayload - own::kSha256Size;

// Reads until buffer is full or the file ends (got tells how far); false when reading failed.
bool ReadFull(platform::File& in, std::span<std::uint8_t> buffer, std::size_t& got) {
    got = 0;
    while (got < buffer.size()) {
        std::size_t n = 0;
        if (in.Read(buffer.data() + got, buffer.size() - got, n) != platform::FileError::None) {
            return false;
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    return true;
}

// An upload's content cut into full DATA frames as it comes; the rest goes with the digest in
// the END frame. A whole frame's worth handed at once goes out without a copy.
class DataFrames {
  public:
    DataFrames(OwnClientConnection& connection, std::uint32_t id)
        : connection_(connection), id_(id) {
        frame_.reserve(kDataFrame);
    }
    own::ByteSink Sink() {
        return [this](std::span<const std::uint8_t> bytes) {
            while (sent_ && !bytes.empty()) {
                if (frame_.empty() && bytes.size() >= kDataFrame) {
                    sent_ = connection_.SendMore(FrameType::Data, 0, id_, bytes.first(kDataFrame));
                    bytes = bytes.subspan(kDataFrame);
                    continue;
                }
                const std::size_t take = std::min(bytes.size(), kDataFrame - frame_.size());
                frame_.insert(frame_.end(), bytes.begin(), bytes.begin() + take);
                bytes = bytes.subspan(take);
                if (frame_.size() == kDataFrame) {
                    sent_ = connection_.SendMore(FrameType::Data, 0, id_, frame_);
                    frame_.clear();
                }
            }
            return sent_;
        };
    }
    bool Sent() const { return sent_; }
    bool End(const own::Sha256Digest& digest) {
        frame_.insert(frame_.end(), digest.begin(), digest.end());
        return connection_.SendMore(FrameType::Data, own::flags::kEnd, id_, frame_);
    }

  private:
    OwnClientConnection& connection_;
    const std::uint32_t id_;
    std::vector<std::uint8_t> frame_;
    bool sent_ = true;
};
constexpr int kHandshakeTimeoutMs = 15'000;
// Uploads sent ahead of their turn: files that fit one frame, this much content unanswered.
constexpr std::uint64_t kAheadUploadMost = kDataFrame;
constexpr std::uint64_t kAheadUploadBytes = 8u << 20;
// From this size on, a download is decoded, hashed and written beside its receiving.
constexpr std::uint64_t kBesideFrom = 4u << 20;

std::string FolderFile(const std::string& folder, const std::string& file) {
    return folder + "\\" + file;
}

// The listing received before, read piece by piece.
class HeldListing {
  public:
    bool Open(const std::string& path) {
        platform::File::Mode mode;
        mode.access = platform::File::Access::Read;
        return platform::fs::IsFile(path) && file_.Open(path, mode) == platform::FileError::None;
    }
    own::ListingSource Source() {
        return [this](char* out, std::size_t count) -> std::size_t {
            std::size_t got = 0;
            if (file_.Read(out, count, got) != platform::FileError::None) {
                failed_ = true;
                return 0;
            }
            return got;
        };
    }
    // A read failed: what Source gave is not the whole file.
    bool Failed() const { return failed_; }

  private:
    platform::File file_;
    bool failed_ = false;
};

// A received file under its temporary name, written in large pieces; removed unless kept.
// With held folders, it is reached from the root without following a link (as is its removal).
class ReceivedFile {
  public:
    ReceivedFile(std::string path, bool ownerOnly, platform::FolderHandleCache* folders = nullptr)
        : path_(std::move(path)), folders_(folders), ownerOnly_(ownerOnly) {}
    ~ReceivedFile() {
        if (!kept_) {
            file_.Close();
            Remove();
        }
    }
    ReceivedFile(const ReceivedFile&) = delete;
    ReceivedFile& operator=(const ReceivedFile&) = delete;

    bool Open() {
        platform::File::Mode mode;
        mode.access = platform::File::Access::Write;
        mode.create = true;
        mode.truncate = true;
        mode.ownerOnly = ownerOnly_;
        buffer_.reserve(kWriteBuffer);
        // Usually nothing has the name: then a new file is made without a removal first.
        mode.createOnly = true;
        if (OpenAs(mode)) {
            return true;
        }
        Remove();  // a leftover or a link planted there is replaced
        mode.createOnly = false;
        return OpenAs(mode);
    }
    bool Append(std::span<const std::uint8_t> bytes) {
        if (bytes.size() >= kWriteBuffer && buffer_.empty()) {
            return Write(bytes);  // no copy for large pieces
        }
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        return buffer_.size() < kWriteBuffer || Flush();
    }
    // True when every byte reached the file (and it got the time, when one is given); a write
    // that failed before keeps its error.
    bool Close(std::optional<platform::FileTime> time = std::nullopt) {
        const bool flushed = Flush();
        const bool timed =
            !flushed || !time || file_.SetModificationTime(*time) == platform::FileError::None;
        const platform::FileError closed = file_.Close();
        if (error_ == platform::FileError::None) {
            error_ = closed;
        }
        return flushed && timed && error_ == platform::FileError::None;
    }
    void Keep() { kept_ = true; }
    const std::string& Path() const { return path_; }
    platform::FileError Error() const { return error_; }

  private:
    bool OpenAs(const platform::File::Mode& mode) {
        error_ = folders_ == nullptr ? file_.Open(path_, mode) : folders_->Open(path_, mode, file_);
        return error_ == platform::FileError::None;
    }
    void Remove() {
        if (folders_ == nullptr) {
            platform::fs::Delete(path_);
        } else {
            folders_->Delete(path_);
        }
    }
    bool Write(std::span<const std::uint8_t> bytes) {
        error_ = file_.Write(bytes.data(), bytes.size());
        return error_ == platform::FileError::None;
    }
    bool Flush() {
        const bool ok = buffer_.empty() || Write(buffer_);
        buffer_.clear();
        return ok;
    }
    std::string path_;
    platform::FolderHandleCache* folders_;
    bool ownerOnly_;
    platform::File file_;
    std::vector<std::uint8_t> buffer_;
    platform::FileError error_ = platform::FileError::None;
    bool kept_ = false;
};

std::vector<std::uint8_t> FolderFilePayload(const std::string& folder, const std::string& file) {
    own::PayloadWriter w;
    w.Str(folder).Str(file);
    return w.Take();
}

}  // namespace

OwnClientSession::OwnClientSession(ClientExchange& reporting, std::shared_ptr<ServerPin> pin)
    : reporting_(reporting), pin_(pin ? std::move(pin) : std::make_shared<ServerPin>()) {}

OwnClientSession::~OwnClientSession() = default;

std::string OwnClientSession::Where() const {
    return Settings().serverAddress + " port " + std::to_string(Settings().serverPort);
}

int OwnClientSession::AnswerTimeoutMs() const {
    // The server answers each request once those before it are done; a large file before it
    // takes its time, but every frame of it resets the wait.
    return std::max(Settings().commandTimeoutMs, 60'000);
}

platform::FolderHandleCache& OwnClientSession::Folders() {
    if (!folders_ || folders_->Root() != Settings().localRoot) {
        folders_ = std::make_unique<platform::FolderHandleCache>(Settings().localRoot);
    }
    return *folders_;
}

bool OwnClientSession::PassesALink(const std::string& path) {
    int folder = -1;
    std::string name;
    return Folders().Parent(path, folder, name) == platform::FileError::AccessDenied;
}

bool OwnClientSession::Lost(const std::string& what) {
    lost_ = true;
    loggedIn_ = false;
    expected_.clear();
    inFlight_.clear();
    reporting_.Report(kLogWarning, "Network: " + what + ": " + connection_.Why());
    connection_.Close();
    return false;
}

bool OwnClientSession::Open(const std::string& failurePrefix) {
    folders_.reset();  // each connection's cycle opens the folders afresh
    lost_ = false;
    loggedIn_ = false;
    features_ = 0;
    expected_.clear();
    inFlight_.clear();
    using Outcome = OwnClientConnection::OpenOutcome;
    // Names in UTF-8: the listing holds every name, as the scan of this client does.
    const Outcome outcome = connection_.Open(
        Settings().serverAddress, Settings().serverPort, *pin_, kHandshakeTimeoutMs,
        own::kFeatureListingDifferences | own::kFeatureUtf8Names);
    switch (outcome) {
        case Outcome::Open:
            break;
        case Outcome::IdentityRefused:
            reporting_.Report(kLogError,
                              "Network: the server at " + Where() + " presents the identity " +
                                  connection_.Presented() + ", but this client has pinned " +
                                  connection_.PinnedBefore() +
                                  "; nothing was sent to it. If the server's identity was "
                                  "replaced on purpose, set ServerIdentity to the new one");
            return false;
        case Outcome::Unreachable:
            reporting_.Report(kLogError, failurePrefix + " (" + connection_.Why() + ")");
            return false;
        case Outcome::TlsFailed:
            reporting_.Report(
                kLogError, failurePrefix + ": no protected connection (" + connection_.Why() + ")");
            return false;
    }
    if (connection_.PinnedNow()) {
        reporting_.Report(kLogWarning, "Network: the server at " + Where() +
                                           " is trusted on first use with the identity " +
                                           connection_.Presented() +
                                           "; from now on only this identity is accepted");
    }
    return true;
}

bool OwnClientSession::AwaitResult(std::uint32_t id, Answer& answer) {
    for (;;) {
        FrameHeader h;
        if (connection_.Read(h, AnswerTimeoutMs()) != OwnClientConnection::ReadOutcome::Frame) {
            return Lost("connection to " + Where() + " lost");
        }
        // HELLO is every connection's first request (id 1); its answer comes before the rest.
        const bool hello = h.type == FrameType::HelloOk && h.requestId == 1;
        if (!hello && (h.requestId != id || h.type != FrameType::Result)) {
            connection_.Close();
            return Lost("an answer out of turn from " + Where());
        }
        own::PayloadReader reader(connection_.Payload());
        if (h.type == FrameType::HelloOk) {
            const std::uint16_t version = reader.U16();
            const std::uint32_t features = reader.U32();
            if (!reader.Ok() || version == 0 || version > own::kProtocolVersion) {
                return Lost("a version the client does not speak from " + Where());
            }
            features_ = features & (own::kFeatureListingDifferences | own::kFeatureUtf8Names);
            continue;  // the answer of HELLO, which shares nothing with the request after it
        }
        answer.code = static_cast<ResultCode>(reader.U8());
        answer.message = reader.Str();
        return true;
    }
}

OwnClientSession::Received OwnClientSession::ReceiveFile(std::uint32_t id, FileSink& sink,
                                                         Answer& answer, std::uint64_t* time) {
    FrameHeader h;
    if (connection_.Read(h, AnswerTimeoutMs()) != OwnClientConnection::ReadOutcome::Frame) {
        Lost("connection to " + Where() + " lost");
        return Received::Lost;
    }
    if (h.requestId != id) {
        Lost("an answer out of turn from " + Where());
        return Received::Lost;
    }
    if (h.type == FrameType::Result) {
        own::PayloadReader reader(connection_.Payload());
        answer.code = static_cast<ResultCode>(reader.U8());
        answer.message = reader.Str();
        return Received::Refused;
    }
    own::PayloadReader head(connection_.Payload());
    const std::uint64_t size = head.U64();
    // The server's file time: the scan result's time is the one that counts; a listing's
    // tells a difference (1) from a whole one (0).
    const std::uint64_t fileTime = head.U64();
    if (time != nullptr) {
        *time = fileTime;
    }
    const std::uint8_t encoding = head.U8();
    if (h.type != FrameType::File || !head.Complete() || !own::IsKnownEncoding(encoding)) {
        Lost("a malformed answer from " + Where());
        return Received::Lost;
    }
    sink.size = size;
    // No file of the cycle can be larger than the whole project the listing names: its content
    // is read past, nothing of it written.
    const bool tooLarge = sink.mostBytes && size > *sink.mostBytes;
    if (tooLarge) {
        sink.write = nullptr;
        sink.progress = nullptr;
    }
    if (sink.started && !tooLarge) {
        sink.started();
    }
    own::ContentDecoder decoder(static_cast<own::Encoding>(encoding), size, &zstd_);
    bool sinkOk = true;
    const auto write = [&](std::span<const std::uint8_t> bytes) {
        sinkOk = sinkOk && (!sink.write || sink.write(bytes));
        return sinkOk;
    };
    bool decodable = true;
    // A large file's decoding, hashing and writing go beside the receiving.
    std::optional<BackgroundDecode> beside;
    if (size >= kBesideFrom) {
        beside.emplace([&](std::span<const std::uint8_t> bytes) {
            return sinkOk && decoder.Add(bytes, write);
        });
    }
    std::uint64_t handed = 0;
    std::vector<std::uint8_t> handOver;  // a frame's buffer on its way to the decoding
    for (;;) {
        if (connection_.Read(h, AnswerTimeoutMs()) != OwnClientConnection::ReadOutcome::Frame) {
            Lost("connection to " + Where() + " lost");
            return Received::Lost;
        }
        if (h.requestId != id || h.type != FrameType::Data) {
            Lost("an answer out of turn from " + Where());
            return Received::Lost;
        }
        if (h.Abort()) {
            answer.message = "the server broke the file off";
            return Received::FileFailed;
        }
        std::span<const std::uint8_t> content = connection_.Payload();
        std::span<const std::uint8_t> digest;
        if (h.End() && !own::SplitEndPayload(connection_.Payload(), content, digest)) {
            Lost("a malformed answer from " + Where());
            return Received::Lost;
        }
        // A write that failed or content that does not decode: the rest is read and dropped,
        // so that the connection carries on.
        if (beside) {
            handed += content.size();
            if (h.End()) {
                beside->Hand(content);  // its digest is read below
            } else {
                connection_.TakePayload(handOver);
                beside->Take(handOver, content.size());
            }
            if (sink.progress != nullptr) {
                sink.progress->Update(std::min(handed, size), size);
            }
        } else {
            decodable = decodable && sinkOk && decoder.Add(content, write);
            if (sink.progress != nullptr && decodable) {
                sink.progress->Update(decoder.Received(), size);
            }
        }
        if (h.End()) {
            break;
        }
        if (ShuttingDown()) {
            connection_.Close();
            Lost("the program is shutting down");
            return Received::Lost;
        }
    }
    if (beside) {
        decodable = beside->Finish();
    }
    if (tooLarge) {
        answer.message = "it would be " + std::to_string(size) + " bytes, more than the " +
                         std::to_string(*sink.mostBytes) +
                         " bytes of the whole project in the server's listing";
        return Received::Refused;
    }
    if (!sinkOk) {
        answer.message = "the file could not be written";
        return Received::FileFailed;
    }
    std::span<const std::uint8_t> content, digest;
    own::SplitEndPayload(connection_.Payload(), content, digest);
    if (!decodable || decoder.Finish(digest) != own::ContentDecoder::Outcome::Ok) {
        answer.message = "the received content did not match its SHA-256";
        return Received::FileFailed;
    }
    return Received::Stored;
}

bool OwnClientSession::DropAnswer(const InFlight& request) {
    Answer answer;
    if (request.step.kind != StepAhead::Kind::Download) {
        if (!AwaitResult(request.id, answer)) {
            return false;
        }
        if (answer.code == ResultCode::Ok) {
            // Sent ahead of a step that was then skipped; the server has carried it out.
            const bool deleted = request.step.kind == StepAhead::Kind::Delete;
            reporting_.Report(
                kLogWarning,
                "Network: file " + FolderFile(request.step.folder, request.step.file) +
                    (deleted ? " was deleted on the server" : " was sent to the server") +
                    " ahead of its turn");
        }
        return true;
    }
    FileSink none;
    return ReceiveFile(request.id, none, answer) != Received::Lost;
}

void OwnClientSession::Settled(std::uint32_t id) {
    // A lost connection has forgotten every request already.
    if (!inFlight_.empty() && inFlight_.front().id == id) {
        inFlight_.pop_front();
    }
}

bool OwnClientSession::DropAnswersBefore(const StepAhead* step) {
    while (!inFlight_.empty() && (step == nullptr || !(inFlight_.front().step == *step))) {
        const InFlight request = inFlight_.front();
        inFlight_.pop_front();
        if (!DropAnswer(request)) {
            return false;
        }
    }
    return true;
}

std::uint32_t OwnClientSession::SendStep(const StepAhead& step) {
    const FrameType type =
        step.kind == StepAhead::Kind::Delete ? FrameType::Delete : FrameType::Download;
    const std::uint32_t id = connection_.Send(type, FolderFilePayload(step.folder, step.file));
    if (id == 0) {
        Lost("connection to " + Where() + " lost");
    }
    return id;
}

void OwnClientSession::FillWindow() {
    while (inFlight_.size() < kWindow && !expected_.empty() && connection_.IsOpen()) {
        const StepAhead step = expected_.front();
        std::uint64_t bytes = 0;
        // An upload that cannot go ahead goes at its turn, and so do the steps after it.
        const std::uint32_t id =
            step.kind == StepAhead::Kind::Upload ? SendUploadAhead(step, bytes) : SendStep(step);
        if (id == 0) {
            return;
        }
        expected_.pop_front();
        inFlight_.push_back({id, step, bytes});
    }
}

std::uint32_t OwnClientSession::SendUploadAhead(const StepAhead& step, std::uint64_t& bytes) {
    // The server answers a connection's requests in order: behind a download, whose content
    // the client does not read while it sends, an upload's content could block both sides.
    std::uint64_t ahead = 0;
    for (const InFlight& request : inFlight_) {
        if (request.step.kind == StepAhead::Kind::Download) {
            return 0;
        }
        ahead += request.bytes;
    }
    const std::string local = ProjectFilePath(Settings().localRoot, step.folder, step.file);
    // What Carry checks before the upload: a locked file is not read (it may be half written).
    if (ShuttingDown() || platform::fs::CannotOpenExclusiveForWrite(local)) {
        return 0;
    }
    // Small files only, read whole; one that changes while it is read goes at its turn.
    platform::File in;
    platform::File::Mode mode;
    std::int64_t length = 0;
    platform::FileTime access = 0, before = 0, after = 0, change = 0;
    if (Folders().Open(local, mode, in) != platform::FileError::None ||
        in.Length(length) != platform::FileError::None || length <= 0 ||
        static_cast<std::uint64_t>(length) > kAheadUploadMost ||
        ahead + static_cast<std::uint64_t>(length) > kAheadUploadBytes ||
        in.Times(access, before, change) != platform::FileError::None) {
        return 0;
    }
    std::vector<std::uint8_t> content(static_cast<std::size_t>(length) + 1);
    std::size_t done = 0, got = 0;
    do {
        if (in.Read(content.data() + done, content.size() - done, got) !=
            platform::FileError::None) {
            return 0;
        }
        done += got;
    } while (got > 0 && done < content.size());
    if (done != static_cast<std::size_t>(length) ||
        in.Times(access, after, change) != platform::FileError::None || after != before) {
        return 0;
    }
    content.pop_back();
    const own::Encoding encoding = own::ChooseEncoding(content, content.size(), &zstd_);
    own::PayloadWriter head;
    head.Str(step.folder)
        .Str(step.file)
        .U64(step.time)
        .U64(content.size())
        .U8(static_cast<std::uint8_t>(encoding));
    const std::uint32_t id = connection_.Send(FrameType::Upload, head.Data());
    own::ContentEncoder encoder(encoding, &zstd_);
    DataFrames frames(connection_, id);
    const own::ByteSink out = frames.Sink();
    own::Sha256Digest digest{};
    if (id == 0 || !encoder.Add(content, out) || !encoder.Finish(out, digest) || !frames.Sent() ||
        !frames.End(digest)) {
        Lost("connection to " + Where() + " lost");
        return 0;
    }
    bytes = content.size();
    return id;
}

std::uint32_t OwnClientSession::RequestFor(const StepAhead& step) {
    const bool sentAhead =
        std::any_of(inFlight_.begin(), inFlight_.end(),
                    [&](const InFlight& request) { return request.step == step; });
    if (!sentAhead) {
        // Steps announced before this one were skipped; a step never announced goes alone.
        const auto it = std::find(expected_.begin(), expected_.end(), step);
        if (!DropAnswersBefore(nullptr)) {
            return 0;
        }
        if (it != expected_.end()) {
            expected_.erase(expected_.begin(), it + 1);
        }
        const std::uint32_t id = SendStep(step);
        if (id == 0) {
            return 0;
        }
        inFlight_.push_back({id, step});
    } else if (!DropAnswersBefore(&step)) {
        return 0;
    }
    FillWindow();
    return inFlight_.empty() ? 0 : inFlight_.front().id;
}

void OwnClientSession::ExpectSteps(std::span<const StepAhead> steps) {
    expected_.assign(steps.begin(), steps.end());
}

bool OwnClientSession::SimpleRequest(FrameType type, std::span<const std::uint8_t> payload,
                                     Answer& answer) {
    if (!connection_.IsOpen() || !DropAnswersBefore(nullptr)) {
        return false;
    }
    const std::uint32_t id = connection_.Send(type, payload);
    if (id == 0) {
        return Lost("connection to " + Where() + " lost");
    }
    return AwaitResult(id, answer);
}

bool OwnClientSession::ConnectAndLogin(const std::string& project, const std::string& user,
                                       const std::string& password, const std::string& clientName) {
    project_ = project;
    if (project.empty() || user.empty() || password.empty() || clientName.empty()) {
        return false;
    }
    const std::string cannot = "Network: unable to connect to server for project " + project;
    if (!Open(cannot)) {
        reporting_.Announce(ClientExchange::Failure::ConnectLogin, cannot);
        return false;
    }
    own::PayloadWriter login;
    login.Str(user).Str(project).Str(password).Str(clientName).Str(Settings().globalKey);
    std::vector<std::uint8_t> payload = login.Take();
    const ScopedWipe wipe(payload);
    Answer answer;
    const bool answered = SimpleRequest(FrameType::Login, payload, answer);
    if (answered && answer.code == ResultCode::Ok) {
        loggedIn_ = true;
        reporting_.ReportSuccess(kLogInfo, "Network: logged in for project " + project);
        reporting_.Rearm(ClientExchange::Failure::ConnectLogin);
        return true;
    }
    std::string failure = "Network: unable to log in for project " + project;
    if (answered && !answer.message.empty()) {
        failure += ": " + answer.message;
    }
    reporting_.Report(kLogError, failure);
    reporting_.Announce(ClientExchange::Failure::ConnectLogin, failure);
    connection_.Close();
    return false;
}

bool OwnClientSession::FetchServerResult(const std::string& target, const std::string& held) {
    if (!connection_.IsOpen() || !DropAnswersBefore(nullptr)) {
        return false;
    }
    std::uint64_t time = 0;
    // The held listing's digest is taken as it is read: the listing is never whole in memory.
    own::Sha256Digest digest{};
    bool byDifference = false;
    if ((features_ & own::kFeatureListingDifferences) != 0 && !held.empty()) {
        HeldListing base;
        if (base.Open(held)) {
            digest = own::ListingDigest(base.Source());
            byDifference = !base.Failed();
        }
    }
    if (byDifference) {
        if (!ReceiveListing(target, FrameType::ListingSince, digest, time)) {
            return false;
        }
    }
    // A difference that does not make the listing it names is dropped: the whole one comes.
    if (!byDifference || (time != 0 && !ApplyDifference(target, held))) {
        if (!ReceiveListing(target, FrameType::Listing, {}, time)) {
            return false;
        }
    }
    reporting_.ReportSuccess(kLogInfo, "Network: file received for project " + project_);
    // Further connections made from these settings hold to it too.
    reporting_.MutableSettings().listedTotalSize = ListedTotalSize(target);
    return true;
}

bool OwnClientSession::ReceiveListing(const std::string& target, FrameType type,
                                      std::span<const std::uint8_t> payload, std::uint64_t& time) {
    const std::uint32_t id = connection_.Send(type, payload);
    if (id == 0) {
        return Lost("connection to " + Where() + " lost");
    }
    // The result holds the user's whole view of the project: for the owner alone.
    ReceivedFile out(ReceivingPath(target), true);
    const bool opened = out.Open();
    FileSink sink;
    sink.write = [&](std::span<const std::uint8_t> bytes) { return opened && out.Append(bytes); };
    Answer answer;
    const Received received = ReceiveFile(id, sink, answer, &time);
    if (received != Received::Stored || !out.Close()) {
        if (out.Error() == platform::FileError::DiskFull) {
            reporting_.Report(kLogError, "no space left for " + target);
        } else if (received == Received::Refused || received == Received::FileFailed) {
            reporting_.Report(kLogWarning, "Network: the server's file list for project " +
                                               project_ + " did not arrive: " + answer.message);
        }
        return false;
    }
    if (!platform::fs::Move(out.Path(), target)) {
        return false;
    }
    out.Keep();
    return true;
}

bool OwnClientSession::ApplyDifference(const std::string& target, const std::string& held) {
    std::string difference;
    HeldListing base;
    if (!platform::fs::ReadWholeFile(target, difference) || !base.Open(held)) {
        return false;
    }
    // Written as it is made, the held listing read one folder element at a time.
    ReceivedFile out(ReceivingPath(target), true);
    const own::ListingSink sink = [&](std::string_view piece) {
        return out.Append({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
    };
    if (!out.Open() ||
        !own::ApplyListingDifference(
            base.Source(),
            {reinterpret_cast<const std::uint8_t*>(difference.data()), difference.size()}, sink) ||
        !out.Close() || !platform::fs::Move(out.Path(), target)) {
        return false;
    }
    out.Keep();
    return true;
}

bool OwnClientSession::DownloadFile(const std::string& folder, const std::string& file,
                                    std::uint64_t lastWriteTime, const std::string& localName) {
    reporting_.ClearLastFailure();
    if (!connection_.IsOpen()) {
        return false;
    }
    const std::string& root = Settings().localRoot;
    const StepAhead step{StepAhead::Kind::Download, folder, file};
    if (!IsSafeFolderName(folder) || !IsSafeFileName(file) ||
        (!localName.empty() && !IsSafeFileName(localName))) {
        return false;
    }
    const std::string target = ProjectFilePath(root, folder, localName.empty() ? file : localName);
    // The content goes to a temporary name beside the target, which it replaces only once it
    // is complete and its hash is right; the old file stays until then. It is made before the
    // request, so that its walk from the root refuses a link on the way first.
    platform::FolderHandleCache& folders = Folders();
    ReceivedFile out(ReceivingPath(target), false, &folders);
    const bool opened = out.Open();
    if (!opened && out.Error() == platform::FileError::AccessDenied && PassesALink(target)) {
        return false;  // a request sent ahead for it is dropped with the next step
    }
    const std::uint32_t id = RequestFor(step);
    if (id == 0) {
        return false;
    }
    TransferReport progress(Settings().observer, TransferProgress::Direction::Download, folder,
                            file);
    FileSink sink;
    sink.progress = &progress;
    sink.write = [&](std::span<const std::uint8_t> bytes) { return opened && out.Append(bytes); };
    sink.mostBytes = Settings().listedTotalSize;
    // The old wire's line for a file the server has prepared.
    sink.started = [&] {
        reporting_.ReportSuccess(kLogInfo, "Network: prepared file " + FolderFile(folder, file));
    };
    Answer answer;
    const Received received = ReceiveFile(id, sink, answer);
    Settled(id);
    FillWindow();
    if (received == Received::Lost) {
        progress.Finish();
        return false;
    }
    if (received == Received::Refused && sink.mostBytes && sink.size > *sink.mostBytes) {
        reporting_.Report(kLogError, "file " + FolderFile(folder, file) +
                                         " from the server was refused: " + answer.message);
        progress.Finish();
        return false;
    }
    if (received == Received::Refused) {
        reporting_.Report(kLogWarning,
                          answer.message.empty() ? "the server refused the file" : answer.message);
        progress.Finish();
        return false;
    }
    // The time is set on the open file, before the content gets its name.
    const bool closed = received == Received::Stored && out.Close(lastWriteTime);
    if (!closed) {
        if (out.Error() == platform::FileError::DiskFull) {
            reporting_.Report(kLogError, "no space left for " + FolderFile(folder, file));
        } else {
            reporting_.Report(kLogError, "unable to store received file " +
                                             FolderFile(folder, file) +
                                             (answer.message.empty() ? "" : ": " + answer.message));
        }
        progress.Finish();
        return false;
    }
    // A new file takes a free name without a look first; only a replacement asks the guard.
    bool result = folders.MoveIfFree(out.Path(), target);
    if (!result) {
        ReplaceGuard* guard = Settings().replaceGuard;
        const bool replaces = guard != nullptr && platform::fs::IsFile(target);
        if (replaces && !guard->BeforeReplace(folder, file, target)) {
            // The guard has said why; the local file stays as it is.
            progress.Finish();
            return false;
        }
        result = folders.Move(out.Path(), target);
        if (replaces) {
            guard->AfterReplace(result);
        }
    }
    if (!result) {
        reporting_.Report(kLogError, "unable to store received file " + FolderFile(folder, file));
        progress.Finish();
        return false;
    }
    out.Keep();
    reporting_.ReportSuccess(kLogInfo, "Network: file received for project " + project_);
    if (SessionReporter* reporter = reporting_.Reporter()) {
        reporter->UserActivity("Project " + project_ + ": updated file " +
                               FolderFile(folder, file) + " from server");
        reporter->FilesReceived("New / Updated files received");
    }
    progress.Finish();
    return true;
}

bool OwnClientSession::SendUpload(const std::string& local, const std::string& folder,
                                  const std::string& file, std::uint64_t lastWriteTime,
                                  TransferReport& progress, Answer& answer, bool& readFailed,
                                  bool& emptied) {
    readFailed = false;
    emptied = false;
    platform::File in;
    platform::File::Mode mode;
    mode.access = platform::File::Access::Read;
    std::int64_t length = 0;
    // Read from the root without following a link: one swapped in since the scan is refused.
    if (Folders().Open(local, mode, in) != platform::FileError::None ||
        in.Length(length) != platform::FileError::None || length < 0) {
        readFailed = true;
        return false;
    }
    if (length == 0) {
        emptied = true;
        return false;
    }
    const auto size = static_cast<std::uint64_t>(length);
    // Read a whole DATA frame at a time, so that raw content is sent from where it was read. A
    // large file's pieces alternate between two buffers, as its hash runs one piece behind.
    const auto pieceSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, kDataFrame));
    std::vector<std::uint8_t> pieces[2] = {
        std::vector<std::uint8_t>(pieceSize),
        std::vector<std::uint8_t>(size >= own::kHashBesideFrom ? pieceSize : 0)};
    std::size_t first = 0;
    if (!ReadFull(in, pieces[0], first)) {
        readFailed = true;
        return false;
    }
    const own::Encoding encoding = own::ChooseEncoding({pieces[0].data(), first}, size, &zstd_);
    own::PayloadWriter head;
    head.Str(folder).Str(file).U64(lastWriteTime).U64(size).U8(static_cast<std::uint8_t>(encoding));
    if (!connection_.IsOpen() || !DropAnswersBefore(nullptr)) {
        return false;
    }
    const std::uint32_t id = connection_.Send(FrameType::Upload, head.Data());
    if (id == 0) {
        return Lost("connection to " + Where() + " lost");
    }
    own::ContentEncoder encoder(encoding, &zstd_, size);
    DataFrames frames(connection_, id);
    const own::ByteSink out = frames.Sink();
    std::uint64_t read = first;
    bool ok = encoder.Add({pieces[0].data(), first}, out);
    progress.Update(std::min(read, size), size);
    for (std::size_t turn = 1; ok && read < size; ++turn) {
        std::vector<std::uint8_t>& piece = pieces[pieces[1].empty() ? 0 : turn % 2];
        std::size_t got = 0;
        if (!ReadFull(in, {piece.data(), std::min<std::uint64_t>(pieceSize, size - read)}, got) ||
            got == 0) {
            break;
        }
        read += got;
        ok = encoder.Add({piece.data(), got}, out);
        progress.Update(read, size);
        if (ShuttingDown()) {
            ok = false;
        }
    }
    if (!frames.Sent()) {
        return Lost("connection to " + Where() + " lost");
    }
    if (!ok || read != size) {
        // The file changed or could not be read to its end: what went is not the file.
        if (!connection_.SendMore(FrameType::Data, own::flags::kAbort, id, {})) {
            return Lost("connection to " + Where() + " lost");
        }
        AwaitResult(id, answer);
        readFailed = !ShuttingDown();
        return false;
    }
    own::Sha256Digest digest{};
    if (!encoder.Finish(out, digest) || !frames.Sent()) {
        return Lost("connection to " + Where() + " lost");
    }
    if (!frames.End(digest)) {
        return Lost("connection to " + Where() + " lost");
    }
    FillWindow();  // the next small uploads go while this one is answered
    return AwaitResult(id, answer);
}

bool OwnClientSession::UploadFile(const std::string& folder, const std::string& file,
                                  std::uint64_t lastWriteTime) {
    reporting_.ClearLastFailure();
    if (!connection_.IsOpen()) {
        return false;  // before the missing-file rule, which would pass for a success
    }
    const StepAhead step{StepAhead::Kind::Upload, folder, file};
    if (std::any_of(inFlight_.begin(), inFlight_.end(),
                    [&](const InFlight& request) { return request.step == step; })) {
        return AwaitUploadSentAhead(step);
    }
    if (const auto it = std::find(expected_.begin(), expected_.end(), step);
        it != expected_.end()) {
        expected_.erase(expected_.begin(), it + 1);
    }
    const std::string local = ProjectFilePath(Settings().localRoot, folder, file);
    if (!platform::fs::IsFile(local)) {
        reporting_.Report(kLogWarning, "file " + FolderFile(folder, file) +
                                           " not found, will be not be sent to server");
        return true;
    }
    TransferReport progress(Settings().observer, TransferProgress::Direction::Upload, folder, file);
    Answer answer;
    bool readFailed = false, emptied = false;
    const bool answered =
        SendUpload(local, folder, file, lastWriteTime, progress, answer, readFailed, emptied);
    progress.Finish();
    FillWindow();
    if (emptied) {
        // Caught between an edit's truncation and its writing: the next scan sees what it became.
        reporting_.Report(kLogWarning, "file " + FolderFile(folder, file) +
                                           " is empty now, will not be sent to server");
        return true;
    }
    if (readFailed) {
        reporting_.Report(kLogWarning, "file " + FolderFile(folder, file) +
                                           " cannot be read, will not be sent to server");
        return false;
    }
    return answered && UploadAnswered(folder, file, answer);
}

bool OwnClientSession::AwaitUploadSentAhead(const StepAhead& step) {
    if (!DropAnswersBefore(&step) || inFlight_.empty()) {
        return false;
    }
    const InFlight request = inFlight_.front();
    TransferReport progress(Settings().observer, TransferProgress::Direction::Upload, step.folder,
                            step.file);
    Answer answer;
    const bool answered = AwaitResult(request.id, answer);
    Settled(request.id);
    progress.Update(request.bytes, request.bytes);
    progress.Finish();
    FillWindow();
    return answered && UploadAnswered(step.folder, step.file, answer);
}

bool OwnClientSession::UploadAnswered(const std::string& folder, const std::string& file,
                                      const Answer& answer) {
    const std::string where = "Network: project " + project_ + ", transmission of file ";
    if (answer.code != ResultCode::Ok) {
        const std::string text = where + "failed : " + FolderFile(folder, file);
        reporting_.Report(kLogError, text);
        if (!answer.message.empty()) {
            reporting_.Report(kLogWarning, answer.message);
        }
        reporting_.Announce(ClientExchange::Failure::Transmission, text);
        return false;
    }
    reporting_.Rearm(ClientExchange::Failure::Transmission);
    reporting_.ReportSuccess(kLogInfo, where + "done : " + FolderFile(folder, file));
    if (SessionReporter* reporter = reporting_.Reporter()) {
        reporter->UserActivity("Project " + project_ + ": sent file " + FolderFile(folder, file) +
                               " to server");
    }
    return true;
}

bool OwnClientSession::DeleteServerFile(const std::string& folder, const std::string& file) {
    reporting_.ClearLastFailure();
    if (!connection_.IsOpen()) {
        return false;
    }
    const std::uint32_t id = RequestFor({StepAhead::Kind::Delete, folder, file});
    if (id == 0) {
        return false;
    }
    Answer answer;
    const bool answered = AwaitResult(id, answer);
    if (!answered) {
        return false;
    }
    Settled(id);
    FillWindow();
    if (answer.code == ResultCode::Ok) {
        reporting_.Rearm(ClientExchange::Failure::Delete);
        reporting_.ReportSuccess(kLogInfo, "Network: delete file " + FolderFile(folder, file));
        return true;
    }
    const std::string text = "Network: failed to delete file " + FolderFile(folder, file);
    reporting_.Report(kLogError,
                      text + (answer.message.empty() ? "" : " (" + answer.message + ")"));
    reporting_.Announce(ClientExchange::Failure::Delete, text);
    return false;
}

bool OwnClientSession::ChangeUserPassword(const std::string& oldPassword,
                                          const std::string& newPassword, const std::string& user,
                                          const std::string& project) {
    own::PayloadWriter w;
    w.Str(oldPassword).Str(newPassword);
    std::vector<std::uint8_t> payload = w.Take();
    const ScopedWipe wipe(payload);
    Answer answer;
    const std::string who = "Network: project " + project + ", user " + user;
    if (!SimpleRequest(FrameType::ChangePassword, payload, answer)) {
        return false;
    }
    if (answer.code != ResultCode::Ok) {
        const std::string text = who + " failed to changed password on server";
        reporting_.Report(kLogError, text);
        reporting_.Announce(ClientExchange::Failure::Password, text);
        return false;
    }
    reporting_.Rearm(ClientExchange::Failure::Password);
    reporting_.ReportSuccess(kLogWarning, who + " has changed password on server");
    if (SessionReporter* reporter = reporting_.Reporter()) {
        reporter->PasswordChanged();
    }
    return true;
}

bool OwnClientSession::Logout() {
    if (!connection_.IsOpen()) {
        return false;
    }
    Answer answer;
    const bool ok = SimpleRequest(FrameType::Logout, {}, answer) && answer.code == ResultCode::Ok;
    if (ok) {
        reporting_.Rearm(ClientExchange::Failure::Logout);
        reporting_.ReportSuccess(kLogInfo, "Network: logged out");
    }
    loggedIn_ = false;
    connection_.Close();
    return ok;
}

bool OwnClientSession::Ping() {
    const bool ownConnection = !connection_.IsOpen();
    const std::string prefix = reporting_.Policy().pingPrefix;
    const auto outcome = [&](bool ok, const std::string& text) {
        reporting_.Report(ok ? kLogInfo : kLogWarning, prefix + text);
        if (ownConnection) {
            connection_.Close();
        }
        return ok;
    };
    if (ownConnection && !Open(prefix + "unable to connect to server")) {
        return false;
    }
    Answer answer;
    if (!SimpleRequest(FrameType::Ping, {}, answer)) {
        return outcome(false, "no answer from server");
    }
    return outcome(answer.code == ResultCode::Ok,
                   answer.code == ResultCode::Ok ? "success" : "payload error");
}

bool OwnClientSession::Connect() {
    return Open("unable to connect to server");
}

bool OwnClientSession::LoginRemote(const std::string& password) {
    own::PayloadWriter w;
    w.Str(password).Str(Settings().globalKey);
    std::vector<std::uint8_t> payload = w.Take();
    const ScopedWipe wipe(payload);
    Answer answer;
    if (SimpleRequest(FrameType::LoginRemote, payload, answer) && answer.code == ResultCode::Ok) {
        loggedIn_ = true;
        return true;
    }
    reporting_.Report(kLogError, "failed to login on server" +
                                     (answer.message.empty() ? "" : ": " + answer.message));
    return false;
}

bool OwnClientSession::UploadConfigFile(const std::string& path, const std::string& name) {
    if (!connection_.IsOpen()) {
        return false;
    }
    platform::File in;
    platform::File::Mode mode;
    std::int64_t length = 0;
    std::vector<std::uint8_t> content;
    if (in.Open(path, mode) != platform::FileError::None ||
        in.Length(length) != platform::FileError::None || length < 0) {
        reporting_.Report(kLogError, "failed to prepare file " + name);
        return false;
    }
    content.resize(static_cast<std::size_t>(length));
    std::size_t done = 0, got = 0;
    while (done < content.size() &&
           in.Read(content.data() + done, content.size() - done, got) ==
               platform::FileError::None &&
           got > 0) {
        done += got;
    }
    if (done != content.size()) {
        reporting_.Report(kLogError, "failed to prepare file " + name);
        return false;
    }
    const own::Encoding encoding = own::ChooseEncoding(content, content.size(), &zstd_);
    own::PayloadWriter head;
    head.Str(name).U64(content.size()).U8(static_cast<std::uint8_t>(encoding));
    if (!DropAnswersBefore(nullptr)) {
        return false;
    }
    const std::uint32_t id = connection_.Send(FrameType::UploadConfig, head.Data());
    if (id == 0) {
        return Lost("connection to " + Where() + " lost");
    }
    const std::string noFolder;
    TransferReport progress(Settings().observer, TransferProgress::Direction::Upload, noFolder,
                            name);
    own::ContentEncoder encoder(encoding, &zstd_);
    DataFrames frames(connection_, id);
    const own::ByteSink out = frames.Sink();
    own::Sha256Digest digest{};
    if (!encoder.Add(content, out) || !encoder.Finish(out, digest) || !frames.Sent()) {
        return Lost("connection to " + Where() + " lost");
    }
    Answer answer;
    if (!frames.End(digest)) {
        return Lost("connection to " + Where() + " lost");
    }
    progress.Update(content.size(), content.size());
    progress.Finish();
    return AwaitResult(id, answer) && answer.code == ResultCode::Ok;
}

bool OwnClientSession::DownloadServerLogs(const std::string& target) {
    if (!connection_.IsOpen() || !DropAnswersBefore(nullptr)) {
        return false;
    }
    const std::uint32_t id = connection_.Send(FrameType::DownloadLogs, {});
    if (id == 0) {
        return Lost("connection to " + Where() + " lost");
    }
    ReceivedFile out(ReceivingPath(target), true);  // the server's configuration and keys
    const bool opened = out.Open();
    const std::string noFolder, archiveName(platform::LastPart(target));
    TransferReport progress(Settings().observer, TransferProgress::Direction::Download, noFolder,
                            archiveName);
    FileSink sink;
    sink.progress = &progress;
    sink.write = [&](std::span<const std::uint8_t> bytes) { return opened && out.Append(bytes); };
    Answer answer;
    const Received received = ReceiveFile(id, sink, answer);
    progress.Finish();
    if (received != Received::Stored || !out.Close() || !platform::fs::Move(out.Path(), target)) {
        return false;
    }
    out.Keep();
    return true;
}

bool OwnClientSession::ChangeServerRemotePassword(const std::string& oldPassword,
                                                  const std::string& newPassword) {
    own::PayloadWriter w;
    w.Str(oldPassword).Str(newPassword);
    std::vector<std::uint8_t> payload = w.Take();
    const ScopedWipe wipe(payload);
    Answer answer;
    if (SimpleRequest(FrameType::ChangeRemotePassword, payload, answer) &&
        answer.code == ResultCode::Ok) {
        return true;
    }
    reporting_.Report(kLogError, "failed to change password");
    return false;
}

void OwnClientSession::CloseConnection() {
    folders_.reset();
    expected_.clear();
    inFlight_.clear();
    loggedIn_ = false;
    connection_.Close();
}

}  // namespace quillbox::protocol
