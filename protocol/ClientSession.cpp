#include "protocol/ClientSession.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "common/log/LogEntry.h"
#include "common/zip/ContainerUnpacker.h"
#include "common/zip/TransferContainer.h"
#include "platform/BelowRoot.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/StopPoint.h"
#include "platform/SystemError.h"
#include "protocol/ListedTotalSize.h"
#include "protocol/OwnClientSession.h"
#include "protocol/ReplaceGuard.h"
#include "protocol/TransferReport.h"
#include "protocol/wire/TransferNames.h"

namespace quillbox::protocol {
namespace {

using Outcome = ClientExchange::BlockOutcome;

constexpr int kLongestPollPauseMs = 50;
// The server ends a connection that stays silent for three minutes; deflating a file of many
// GiB before its upload can take longer, so a silent request goes out meanwhile.
constexpr std::int64_t kKeepAliveMs = 30'000;
constexpr std::uint64_t kPreparationStep = 8u << 20;
constexpr std::size_t kWriteBuffer = 256u << 10;
// The server's result names no size of its own; a listing of several million files fits.
constexpr std::uint64_t kMostListingBytes = 1ull << 30;

std::string FolderFile(const std::string& folder, const std::string& file) {
    return folder + "\\" + file;
}

// Why a container was refused for its sizes, for "... was refused: <why>"; empty when it was not.
std::string SizeRefusal(const ContainerUnpacker& unpacker, const std::string& bound) {
    switch (unpacker.RefusedFor()) {
        case ContainerUnpacker::Refusal::None:
            break;
        case ContainerUnpacker::Refusal::UndeclaredSize:
            return "its container does not declare the size of its content";
        case ContainerUnpacker::Refusal::OverLimit:
            return "its container would unpack to more than " +
                   std::to_string(unpacker.EntryLimit()) + " bytes, " + bound;
    }
    return {};
}

// An archive received as it is, written in large pieces.
class RawArchiveFile {
  public:
    explicit RawArchiveFile(std::string path) : path_(std::move(path)) {}
    ~RawArchiveFile() {
        if (!kept_) {
            file_.Close();
            platform::fs::Delete(path_);
        }
    }
    bool Open() {
        platform::fs::Delete(path_);  // a leftover or a link planted there is replaced
        platform::File::Mode mode;
        mode.access = platform::File::Access::Write;
        mode.create = true;
        mode.truncate = true;
        mode.ownerOnly = true;  // the server's configuration, keys and hashes
        buffer_.reserve(kWriteBuffer);
        return file_.Open(path_, mode) == platform::FileError::None;
    }
    bool Append(std::span<const std::uint8_t> bytes) {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        return buffer_.size() < kWriteBuffer || Flush();
    }
    // True when every byte reached the file; it then stays.
    bool Close() {
        const bool ok = Flush() && file_.Close() == platform::FileError::None;
        kept_ = ok;
        return ok;
    }
    const std::string& Path() const { return path_; }

  private:
    bool Flush() {
        const bool ok = buffer_.empty() ||
                        file_.Write(buffer_.data(), buffer_.size()) == platform::FileError::None;
        buffer_.clear();
        return ok;
    }
    std::string path_;
    platform::File file_;
    std::vector<std::uint8_t> buffer_;
    bool kept_ = false;
};

}  // namespace

ClientSession::ClientSession(ClientSessionSettings settings,
                             std::unique_ptr<SessionReporter> reporter, SessionPolicy policy)
    : exchange_(std::move(settings), std::move(reporter), std::move(policy)) {
    if (exchange_.Settings().transport == ClientSessionSettings::Transport::Own) {
        own_ = std::make_unique<OwnClientSession>(exchange_, exchange_.Settings().pin);
    }
}

ClientSession::~ClientSession() = default;

void ClientSession::ExpectSteps(std::span<const StepAhead> steps) {
    if (own_) {
        own_->ExpectSteps(steps);
    }
}

bool ClientSession::IsConnected() const {
    return own_ ? own_->IsConnected() : exchange_.IsConnected();
}

std::string ClientSession::ConnectReason() const {
    return own_ ? own_->ConnectReason() : exchange_.Connection().LastReason();
}

bool ClientSession::ConnectionLost() const {
    return own_ ? own_->ConnectionLost() : exchange_.ConnectionLost();
}

bool ClientSession::IsLoggedIn() const {
    return own_ ? own_->IsLoggedIn() : exchange_.IsLoggedIn();
}

void ClientSession::SetGlobalKey(std::string key) {
    exchange_.MutableSettings().globalKey = std::move(key);
}

void ClientSession::SetLocalRoot(std::string root) {
    exchange_.MutableSettings().localRoot = std::move(root);
}

void ClientSession::SetServer(std::string address, int port) {
    exchange_.MutableSettings().serverAddress = std::move(address);
    exchange_.MutableSettings().serverPort = port;
}

void ClientSession::SetPin(std::shared_ptr<ServerPin> pin) {
    exchange_.MutableSettings().pin = pin;
    if (own_) {
        own_->SetPin(std::move(pin));
    }
}

void ClientSession::SetReporter(std::unique_ptr<SessionReporter> reporter) {
    exchange_.SetReporter(std::move(reporter));
}

void ClientSession::SetTransferObserver(TransferObserver* observer) {
    exchange_.MutableSettings().observer = observer;
}

void ClientSession::SetReplaceGuard(ReplaceGuard* guard) {
    exchange_.MutableSettings().replaceGuard = guard;
}

bool ClientSession::CreateConnection() {
    return own_ ? true : exchange_.CreateConnection();
}

bool ClientSession::ConnectAndLogin(const std::string& project, const std::string& user,
                                    const std::string& password, const std::string& clientName) {
    return own_ ? own_->ConnectAndLogin(project, user, password, clientName)
                : exchange_.ConnectAndLogin(project, user, password, clientName);
}

bool ClientSession::Logout() {
    return own_ ? own_->Logout() : exchange_.Logout();
}

bool ClientSession::Ping() {
    return own_ ? own_->Ping() : exchange_.Ping();
}

NameRule ClientSession::Names() const {
    return own_ ? own_->Names() : NameRule::OldWire;
}

bool ClientSession::OldWireCarries(const std::string& folder, const std::string& file) {
    // One byte per character: a character above U+00FF would name another file on the server.
    bool carried = NameTravels(file, NameRule::OldWire);
    for (std::size_t start = 0; carried && folder != kRootFolderName;) {
        const std::size_t end = folder.find('\\', start);
        carried = NameTravels(folder.substr(start, end == std::string::npos ? end : end - start),
                              NameRule::OldWire);
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    if (!carried) {
        exchange_.Report(kLogWarning, "Network: the name " + FolderFile(folder, file) +
                                          " cannot travel over the old wire, not sent");
    }
    return carried;
}

bool ClientSession::DeleteServerFile(const std::string& folder, const std::string& file) {
    exchange_.ClearLastFailure();
    if (!own_ && !OldWireCarries(folder, file)) {
        return false;
    }
    return own_ ? own_->DeleteServerFile(folder, file) : exchange_.DeleteServerFile(folder, file);
}

bool ClientSession::ChangeUserPassword(const std::string& oldPassword,
                                       const std::string& newPassword, const std::string& user,
                                       const std::string& project) {
    return own_ ? own_->ChangeUserPassword(oldPassword, newPassword, user, project)
                : exchange_.ChangeUserPassword(oldPassword, newPassword, user, project);
}

bool ClientSession::Connect() {
    return own_ ? own_->Connect() : exchange_.Connect();
}

bool ClientSession::LoginRemote(const std::string& password) {
    return own_ ? own_->LoginRemote(password)
                : exchange_.GetSessionKey() && exchange_.LoginServerRemote(password);
}

bool ClientSession::ChangeServerRemotePassword(const std::string& oldPassword,
                                               const std::string& newPassword) {
    return own_ ? own_->ChangeServerRemotePassword(oldPassword, newPassword)
                : exchange_.ChangeServerRemotePassword(oldPassword, newPassword);
}

void ClientSession::CloseConnection() {
    if (own_) {
        own_->CloseConnection();
    }
    exchange_.CloseConnection();
}

// The server prepares a large container while the connection stays served and answers "not
// ready" meanwhile; the polls start quick, for the many small files that are ready at once, and
// settle at a calm pace.
bool ClientSession::WaitUntilPrepared(std::optional<std::int64_t> boundMs,
                                      const std::string& what) {
    const int limit = exchange_.Settings().readyPollCount;
    const std::int64_t start = platform::MonotonicMs();
    int pauseMs = 1;
    for (int notReady = 0;;) {
        switch (exchange_.FileReadyForTX()) {
            case ClientExchange::Readiness::Ready:
                return true;
            case ClientExchange::Readiness::NoAnswer:
                return false;
            case ClientExchange::Readiness::NotReady:
                break;
        }
        if ((limit > 0 && ++notReady >= limit) || exchange_.ShuttingDown()) {
            return false;
        }
        if (boundMs && platform::MonotonicMs() - start >= *boundMs) {
            // More than the size can explain: this one fails, the next job may go on.
            exchange_.Report(kLogWarning, "Network: " + what +
                                              " was not ready on the server within " +
                                              std::to_string((*boundMs + 999) / 1000) + " s");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        pauseMs = std::min(pauseMs * 2, kLongestPollPauseMs);
    }
}

std::int64_t ClientSession::FileReadyBoundMs() const {
    const ClientSessionSettings& s = exchange_.Settings();
    const std::uint64_t rate = std::max<std::uint64_t>(s.readyBytesPerSecond, 1);
    const std::uint64_t sizeMs = s.listedTotalSize.value_or(0) / rate * 1000;
    return s.readyBaseMs +
           static_cast<std::int64_t>(std::min<std::uint64_t>(sizeMs, INT64_MAX / 2));
}

bool ClientSession::ReceiveContainer(ContainerUnpacker& unpacker, TransferReport* progress) {
    for (;;) {
        std::size_t count = 0;
        if (!exchange_.FileTX(count)) {
            return false;
        }
        if (count == 0) {
            return true;
        }
        // A damaged archive or a full disk ends the download at once: the rest would be waste.
        if (!unpacker.Append(exchange_.FileData().data(), count)) {
            return false;
        }
        if (progress != nullptr) {
            progress->Update(unpacker.EntryDone(), unpacker.EntrySize());
        }
        if (exchange_.ShuttingDown()) {
            return false;
        }
    }
}

bool ClientSession::PrepareContainer(ZipStreamWriter& container) {
    std::int64_t lastExchange = platform::MonotonicMs();
    for (;;) {
        switch (container.Prepare(kPreparationStep)) {
            case ZipStreamWriter::State::Ready:
                return true;
            case ZipStreamWriter::State::Failed:
                return false;
            case ZipStreamWriter::State::Preparing:
                break;
        }
        if (exchange_.ShuttingDown()) {
            return false;
        }
        if (platform::MonotonicMs() - lastExchange >= kKeepAliveMs) {
            // A readiness poll: answered at once and never logged on either side.
            if (exchange_.FileReadyForTX() == ClientExchange::Readiness::NoAnswer) {
                return false;
            }
            lastExchange = platform::MonotonicMs();
        }
    }
}

void ClientSession::ReportNoSpace(const std::string& what) {
    exchange_.Report(kLogError, "no space left for " + what);
}

bool ClientSession::FetchServerResult(const std::string& target, const std::string& held) {
    if (own_) {
        return own_->FetchServerResult(target, held);
    }
    if (!exchange_.IsConnected() || !exchange_.PrepareXMLFile() ||
        !WaitUntilPrepared(exchange_.Settings().readyBaseMs,
                           "the listing of project " + exchange_.ProjectName())) {
        return false;
    }
    // The result holds the user's whole view of the project: for the owner alone.
    ContainerUnpacker unpacker(ReceivingPath(target), kMostListingBytes,
                               ExtractedAccess::OwnerOnly);
    if (!ReceiveContainer(unpacker, nullptr) || exchange_.ShuttingDown()) {
        if (unpacker.WriteError() == platform::FileError::DiskFull) {
            ReportNoSpace(target);
        }
        const std::string refusal = SizeRefusal(unpacker, "the most a result may hold");
        if (!refusal.empty()) {
            exchange_.Report(kLogError, "the server's result for project " +
                                            exchange_.ProjectName() + " was refused: " + refusal);
        }
        return false;
    }
    exchange_.ReportSuccess(kLogInfo,
                            "Network: file received for project " + exchange_.ProjectName());
    if (!unpacker.Finish()) {
        return false;
    }
    if (!platform::fs::Move(unpacker.Path(), target)) {
        platform::fs::Delete(unpacker.Path());
        return false;
    }
    exchange_.MutableSettings().listedTotalSize = ListedTotalSize(target);
    return true;
}

bool ClientSession::DownloadFile(const std::string& folder, const std::string& file,
                                 std::uint64_t lastWriteTime, const std::string& localName) {
    if (own_) {
        return own_->DownloadFile(folder, file, lastWriteTime, localName);
    }
    exchange_.ClearLastFailure();
    if (!exchange_.IsConnected()) {
        return false;
    }
    const std::string& root = exchange_.Settings().localRoot;
    if (!IsSafeFolderName(folder) || !IsSafeFileName(file) || !FolderAvoidsLinks(root, folder) ||
        !OldWireCarries(folder, file)) {
        return false;
    }
    if (!exchange_.PrepareReceiveFile(folder, file) ||
        !WaitUntilPrepared(FileReadyBoundMs(), "file " + FolderFile(folder, file))) {
        return false;
    }
    if (!localName.empty() && !IsSafeFileName(localName)) {
        return false;
    }
    const std::string target = ProjectFilePath(root, folder, localName.empty() ? file : localName);
    TransferReport progress(exchange_.Settings().observer, TransferProgress::Direction::Download,
                            folder, file);
    // The content goes to a temporary name beside the target, which it replaces only once it
    // is complete; the old file stays until then. No file of the project is larger than the
    // whole project as the listing named it; one that grew beyond that since fails this time
    // and comes with the next listing.
    ContainerUnpacker unpacker(ReceivingPath(target), exchange_.Settings().listedTotalSize.value_or(
                                                          ContainerUnpacker::kNoLimit));
    // Reached from the root without following a link, as is the rename over the target.
    unpacker.ConfineTo(root);
    const bool complete = ReceiveContainer(unpacker, &progress) && !exchange_.ShuttingDown();
    bool result = false;
    if (!complete) {
        const std::string refusal =
            SizeRefusal(unpacker, "the size of the whole project in the server's listing");
        if (unpacker.WriteError() == platform::FileError::DiskFull) {
            ReportNoSpace(FolderFile(folder, file));
        } else if (!refusal.empty()) {
            exchange_.Report(kLogError, "file " + FolderFile(folder, file) +
                                            " from the server was refused: " + refusal);
        } else if (exchange_.LastFailure().empty() && !exchange_.ShuttingDown()) {
            // Every answer was whole, but what they carried is no archive of a file.
            exchange_.Report(kLogError, "Network: file " + FolderFile(folder, file) +
                                            " arrived damaged from the server");
            exchange_.SetCause("corrupt answer");
        }
        progress.Finish();
        return false;
    }
    ReplaceGuard* guard = exchange_.Settings().replaceGuard;
    std::string storeError;
    if (unpacker.Finish(lastWriteTime)) {
        const bool replaces = guard != nullptr && platform::fs::IsFile(target);
        if (replaces && !guard->BeforeReplace(folder, file, target)) {
            // The guard has logged why; the local file stays as it is.
            exchange_.NoteFailure("the local copy of " + FolderFile(folder, file) +
                                  " could not be kept in the versions folder");
            platform::fs::DeleteBelow(root, unpacker.Path());
            progress.Finish();
            return false;
        }
        result = platform::fs::MoveBelow(root, unpacker.Path(), target);
        if (!result) {
            storeError = platform::LastSystemErrorText();
        }
        if (replaces) {
            guard->AfterReplace(result);
        }
        if (!result) {
            platform::fs::DeleteBelow(root, unpacker.Path());
        }
    }
    if (!result) {
        // Received but not stored: said as such, never as a received file.
        if (unpacker.WriteError() == platform::FileError::DiskFull) {
            ReportNoSpace(FolderFile(folder, file));
        } else {
            exchange_.Report(kLogError, "unable to store received file " +
                                            FolderFile(folder, file) +
                                            (storeError.empty() ? "" : ": " + storeError));
        }
        progress.Finish();
        return false;
    }
    exchange_.ReportSuccess(kLogInfo,
                            "Network: file received for project " + exchange_.ProjectName());
    platform::StopPoint("client.download.done");
    if (SessionReporter* reporter = exchange_.Reporter()) {
        reporter->UserActivity("Project " + exchange_.ProjectName() + ": updated file " +
                               FolderFile(folder, file) + " from server");
        reporter->FilesReceived("New / Updated files received");
    }
    progress.Finish();
    return result;
}

ClientExchange::BlockOutcome ClientSession::SendContainer(
    ByteSource& source, const std::function<void(std::uint64_t)>& sent) {
    std::array<std::uint8_t, kDataBlockSize> piece{};
    std::uint64_t total = 0;
    for (;;) {
        std::size_t n = 0;
        while (n < piece.size()) {
            const std::size_t got = source.Read(piece.data() + n, piece.size() - n);
            if (got == 0) {
                break;
            }
            n += got;
        }
        if (n == 0) {
            break;
        }
        const Outcome outcome = exchange_.TXFileClient2Server(std::span(piece.data(), n));
        if (outcome != Outcome::Done) {
            return outcome;
        }
        total += n;
        if (sent) {
            sent(total);
        }
        if (exchange_.ShuttingDown()) {
            return Outcome::Failed;
        }
    }
    if (source.Failed()) {
        return Outcome::Failed;  // never end an upload whose archive broke off
    }
    return exchange_.TXFileClient2Server({});
}

bool ClientSession::UploadFile(const std::string& folder, const std::string& file,
                               std::uint64_t lastWriteTime, std::uint64_t size) {
    if (own_) {
        return own_->UploadFile(folder, file, lastWriteTime);
    }
    exchange_.ClearLastFailure();
    if (!exchange_.IsConnected()) {
        return false;  // before the missing-file rule, which would pass for a success
    }
    if (!OldWireCarries(folder, file)) {
        return false;
    }
    const std::string local = ProjectFilePath(exchange_.Settings().localRoot, folder, file);
    if (!platform::fs::IsFile(local)) {
        exchange_.Report(kLogWarning, "file " + FolderFile(folder, file) +
                                          " not found, will be not be sent to server");
        return true;
    }
    // Read from the root without following a link: one swapped in since the scan is refused.
    auto container = TransferContainerBelow(exchange_.Settings().localRoot, local,
                                            exchange_.Settings().containerMemory);
    if (!PrepareContainer(*container)) {
        if (container->CurrentState() == ZipStreamWriter::State::Failed) {
            // Nothing is announced to the server for a file that cannot be read.
            exchange_.Report(kLogWarning, "file " + FolderFile(folder, file) +
                                              " cannot be read, will not be sent to server");
        }
        return false;
    }
    // The server takes no more than the size announced: a file that grew since it was scanned
    // announces what its container holds.
    const std::uint64_t content = container->ContentSize();
    if (!exchange_.PrepareTransmitFile(folder, file, lastWriteTime, std::max(size, content))) {
        return false;
    }
    platform::StopPoint("client.upload.prepared");
    const std::uint64_t archive = std::max<std::uint64_t>(container->ArchiveSize(), 1);
    TransferReport progress(exchange_.Settings().observer, TransferProgress::Direction::Upload,
                            folder, file);
    auto source = SendingSource(std::move(container));
    const Outcome outcome = SendContainer(*source, [&](std::uint64_t sent) {
        progress.Update(std::min(content, sent * content / archive), content);
    });
    progress.Finish();
    const std::string where =
        "Network: project " + exchange_.ProjectName() + ", transmission of file ";
    if (outcome == Outcome::Refused) {
        const std::string text =
            where + "failed : " + FolderFile(folder, file) + ": the server could not store it";
        exchange_.Report(kLogError, text);
        exchange_.Announce(ClientExchange::Failure::Transmission, text);
    }
    if (outcome != Outcome::Done) {
        return false;
    }
    exchange_.ReportSuccess(kLogInfo, where + "done : " + FolderFile(folder, file));
    platform::StopPoint("client.upload.done");
    if (SessionReporter* reporter = exchange_.Reporter()) {
        reporter->UserActivity("Project " + exchange_.ProjectName() + ": sent file " +
                               FolderFile(folder, file) + " to server");
    }
    return true;
}

bool ClientSession::UploadConfigFile(const std::string& path, const std::string& name) {
    if (own_) {
        return own_->UploadConfigFile(path, name);
    }
    if (!exchange_.IsConnected()) {
        return false;
    }
    auto container = TransferContainerOf(path, exchange_.Settings().containerMemory);
    if (!PrepareContainer(*container) || !exchange_.PrepareXMLConfigFile(name)) {
        return false;
    }
    const std::uint64_t content = container->ContentSize();
    const std::uint64_t archive = std::max<std::uint64_t>(container->ArchiveSize(), 1);
    const std::string noFolder;
    TransferReport progress(exchange_.Settings().observer, TransferProgress::Direction::Upload,
                            noFolder, name);
    auto source = SendingSource(std::move(container));
    const Outcome outcome = SendContainer(*source, [&](std::uint64_t sent) {
        progress.Update(std::min(content, sent * content / archive), content);
    });
    progress.Finish();
    return outcome == Outcome::Done;
}

bool ClientSession::DownloadServerLogs(const std::string& target) {
    if (own_) {
        return own_->DownloadServerLogs(target);
    }
    if (!exchange_.IsConnected() || !exchange_.PrepareServerLogs() || !WaitUntilPrepared()) {
        return false;
    }
    RawArchiveFile out(ReceivingPath(target));
    if (!out.Open()) {
        return false;
    }
    // The archive's size is known only once it has arrived.
    const std::string noFolder, archiveName(platform::LastPart(target));
    TransferReport progress(exchange_.Settings().observer, TransferProgress::Direction::Download,
                            noFolder, archiveName);
    std::uint64_t received = 0;
    for (;;) {
        std::size_t count = 0;
        if (!exchange_.FileTX(count) || exchange_.ShuttingDown()) {
            return false;
        }
        if (count == 0) {
            break;
        }
        if (!out.Append(exchange_.FileData().first(count))) {
            return false;
        }
        received += count;
        progress.Update(received, 0);
    }
    progress.Finish();
    if (!out.Close()) {
        return false;
    }
    if (!platform::fs::Move(out.Path(), target)) {
        platform::fs::Delete(out.Path());
        return false;
    }
    return true;
}

}  // namespace quillbox::protocol
