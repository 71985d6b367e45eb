#include "protocol/ClientSession.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "common/crypto/SecretWipe.h"
#include "common/log/LogEntry.h"
#include "common/zip/TransferContainer.h"
#include "platform/FileSystem.h"
#include "protocol/wire/Payloads.h"
#include "protocol/wire/TransferNames.h"

namespace quillbox::protocol {
namespace {

std::string Cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view p : parts) {
        out += p;
    }
    return out;
}

std::string FolderFile(const std::string& folder, const std::string& file) {
    return folder + "\\" + file;
}

std::uint64_t Join64(std::uint32_t low, std::uint32_t high) {
    return static_cast<std::uint64_t>(high) << 32 | low;
}

constexpr std::size_t kAnswerFrame = 7;  // a status answer of two bytes

}  // namespace

ClientSession::ClientSession(ClientSessionSettings settings,
                             std::unique_ptr<SessionReporter> reporter, SessionPolicy policy)
    : settings_(std::move(settings)),
      reporter_(std::move(reporter)),
      policy_(std::move(policy)),
      connection_(std::make_unique<CSocketClass>(false, false)),
      sessionKey_(RandomKey()) {}

ClientSession::~ClientSession() {
    WipeSecret(password_);
    WipeSecret(sessionKey_);
}

std::uintptr_t ClientSession::ConnectionHandle() const {
    return reinterpret_cast<std::uintptr_t>(connection_.get());
}

void ClientSession::SetServer(std::string address, int port) {
    settings_.serverAddress = std::move(address);
    settings_.serverPort = port;
}

std::string ClientSession::ArchivePath() const {
    return settings_.tempFolder + "\\" + FileNameSafe(project_) + ".zip";
}

std::string ClientSession::TransferPath() const {
    return settings_.tempFolder + "\\transfer.dat";
}

void ClientSession::Report(std::int32_t level, const std::string& text) {
    if (reporter_) {
        reporter_->Log(level, text);
    }
}

void ClientSession::ReportSuccess(std::int32_t level, const std::string& text) {
    if (policy_.reportSuccess) {
        Report(level, text);
    }
}

void ClientSession::Announce(Failure kind, const std::string& text) {
    bool& flag = announced_[static_cast<std::size_t>(kind)];
    if (!policy_.announceFailures || flag) {
        return;
    }
    flag = true;
    if (reporter_) {
        reporter_->Balloon(text);
    }
}

void ClientSession::Rearm(Failure kind) {
    announced_[static_cast<std::size_t>(kind)] = false;
}

bool ClientSession::ShuttingDown() const {
    return settings_.shuttingDown != nullptr && settings_.shuttingDown->load();
}

void ClientSession::Pause() const {
    if (settings_.exchangePauseMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(settings_.exchangePauseMs));
    }
}

bool ClientSession::SendCommand(std::string_view name, std::uint8_t command,
                                std::size_t requestLength, std::size_t expectedLength,
                                int timeoutMs, bool fixed, std::size_t& received) {
    received = 0;
    received_ = 0;
    bool result = false;
    auto finish = [&](bool r) {
        received_ = received;
        Pause();
        return r;
    };
    requestLength = std::min(requestLength, sendBuffer_.size());
    if (!connection_->Send(sendBuffer_.data(), requestLength)) {
        Report(kLogWarning, Cat({"Network: unable to send command ", name, " to server"}));
        return finish(false);
    }
    bool answered = false;
    if (fixed) {
        expectedLength = std::min(expectedLength, receiveBuffer_.size());
        received =
            connection_->ReceiveWithTimeout(receiveBuffer_.data(), expectedLength, timeoutMs);
        answered = received >= expectedLength;
    } else {
        received = connection_->ReceiveWithTimeout(receiveBuffer_.data(), kHeaderSize, timeoutMs);
        if (received >= kHeaderSize) {
            std::size_t rest = receiveBuffer_[3] + 1u;
            std::size_t got = connection_->ReceiveWithTimeout(receiveBuffer_.data() + kHeaderSize,
                                                              rest, settings_.restTimeoutMs);
            received += got;
            answered = got >= rest;
        }
    }
    if (!answered) {
        if (command != Id(Command::FileReadyForTX) && policy_.reportMissingAnswer) {
            Report(kLogWarning, Cat({"Network: no answer from server for command ", name}));
        }
        return finish(false);
    }
    switch (CheckAnswer(std::span(receiveBuffer_.data(), received), command)) {
        case AnswerCheck::Corrupt:
            Report(kLogWarning,
                   Cat({"Network: answer from server for command ", name, " corrupt"}));
            break;
        case AnswerCheck::WrongCommand:
            Report(kLogWarning, Cat({"Network: answer from server for command ", name,
                                     " contains wrong command ID"}));
            break;
        case AnswerCheck::Ok:
            result = true;
            break;
    }
    return finish(result);
}

bool ClientSession::Exchange(Command c, const Bytes& request, std::size_t expected, int timeoutMs,
                             bool fixed) {
    if (request.empty() || request.size() > sendBuffer_.size()) {
        return false;
    }
    std::copy(request.begin(), request.end(), sendBuffer_.begin());
    std::size_t received = 0;
    return SendCommand(CommandName(Id(c)), Id(c), request.size(), expected, timeoutMs, fixed,
                       received);
}

bool ClientSession::SendEncrypted(Command c, std::optional<Bytes> plaintext, std::size_t expected) {
    std::optional<Bytes> request;
    if (plaintext) {
        request = BuildEncryptedRequest(c, *plaintext, sessionKey_);
        WipeSecret(*plaintext);
    }
    if (!request) {
        // Longer than one length byte can frame: refused before anything is sent.
        Report(kLogError,
               Cat({"Network: request for command ", CommandName(Id(c)), " too long, not sent"}));
        return false;
    }
    return Exchange(c, *request, expected, settings_.commandTimeoutMs, true);
}

bool ClientSession::AnswerIs(Status s) const {
    return HasStatus(std::span(receiveBuffer_.data(), received_), s);
}

bool ClientSession::DoneOperation(Command c, std::optional<Bytes> plaintext, Failure kind,
                                  const std::string& successText, std::int32_t successLevel,
                                  const std::string& failureText) {
    if (!connected_) {
        return false;
    }
    bool exchanged =
        plaintext ? SendEncrypted(c, std::move(plaintext), kAnswerFrame)
                  : Exchange(c, BuildRequest(c), kAnswerFrame, settings_.commandTimeoutMs, true);
    if (!exchanged) {
        return false;
    }
    if (AnswerIs(Status::Done)) {
        Rearm(kind);
        if (!successText.empty()) {
            ReportSuccess(successLevel, successText);
        }
        return true;
    }
    if (!failureText.empty()) {
        Report(kLogError, failureText);
        Announce(kind, failureText);
    }
    return false;
}

bool ClientSession::CreateConnection() {
    return connection_->Create();
}

bool ClientSession::Connect() {
    // A socket that cannot even be created is worth a message box; connect failures are not.
    connection_->SetShowErrors(true);
    if (!connection_->Create()) {
        return false;
    }
    connection_->SetShowErrors(false);
    if (!connection_->Connect(settings_.serverAddress, settings_.serverPort)) {
        return false;
    }
    connected_ = true;
    return true;
}

void ClientSession::CloseConnection() {
    // An upload cut short must not feed its old archive into the next one.
    CloseUploadArchive();
    connection_->Close();
    connected_ = false;
    loggedIn_ = false;
}

bool ClientSession::ConnectAndLogin(const std::string& project, const std::string& user,
                                    const std::string& password, const std::string& clientName) {
    project_ = project;
    user_ = user;
    password_ = password;
    clientName_ = clientName;
    if (project.empty() || user.empty() || password.empty() || clientName.empty()) {
        return false;
    }
    connection_->SetShowErrors(false);
    if (!connection_->IsCreated()) {
        connection_->Create();
    }
    if (!connection_->Connect(settings_.serverAddress, settings_.serverPort)) {
        std::string text = "Network: unable to connect to server for project " + project;
        Report(kLogError, text);
        Announce(Failure::ConnectLogin, text);
        return false;
    }
    connected_ = true;
    std::string failure;
    if (!GetSessionKey()) {
        failure = "Network: unable to get a session key for project " + project;
    } else if (!Login()) {
        failure = "Network: unable to log in for project " + project;
    } else {
        loggedIn_ = true;
        return true;
    }
    Report(kLogError, failure);
    connection_->Close();
    connected_ = false;
    Announce(Failure::ConnectLogin, failure);
    if (reporter_) {
        reporter_->RenewSession(ConnectionHandle());
    }
    return false;
}

bool ClientSession::GetSessionKey() {
    if (!connected_) {
        return false;
    }
    const Key peerRandom = RandomKey();
    Bytes request = BuildGetSessionKeyRequest(peerRandom, BootstrapKey(settings_.globalKey));
    if (!Exchange(Command::GetSessionKey, request, kFrameOverhead + 16, settings_.commandTimeoutMs,
                  true)) {
        return false;
    }
    if (receiveBuffer_[3] != 16) {
        Report(kLogError, "Network: GetSessionKey failed");
        return false;
    }
    Key cipher{};
    std::memcpy(cipher.data(), receiveBuffer_.data() + kHeaderSize, cipher.size());
    sessionKey_ = DecryptKey(cipher, peerRandom);
    return true;
}

bool ClientSession::Login() {
    if (!connected_) {
        return false;
    }
    if (!SendEncrypted(Command::Login, BuildLogin({user_, password_, project_, clientName_}),
                       kAnswerFrame)) {
        return false;
    }
    if (AnswerIs(Status::Done)) {
        loggedIn_ = true;
        ReportSuccess(kLogInfo, "Network: logged in for project " + project_);
        Rearm(Failure::ConnectLogin);
        return true;
    }
    Report(kLogError, "Network: Login failed");
    return false;
}

bool ClientSession::LoginServerRemote(const std::string& password) {
    if (!connected_) {
        return false;
    }
    if (!SendEncrypted(Command::LoginServerRemote, BuildRemoteLogin({password}), kAnswerFrame)) {
        return false;
    }
    if (AnswerIs(Status::Done)) {
        loggedIn_ = true;
        return true;
    }
    Report(kLogError, "failed to login on server");
    return false;
}

bool ClientSession::Logout() {
    if (!connected_) {
        return false;
    }
    bool result = false;
    if (Exchange(Command::Logout, BuildEchoRequest(Command::Logout), kAnswerFrame,
                 settings_.commandTimeoutMs, true)) {
        if (AnswerIs(Status::Echo)) {
            loggedIn_ = false;
            Rearm(Failure::Logout);
            ReportSuccess(kLogInfo, "Network: logged out");
            result = true;
        } else if (policy_.reportLogoutFailure) {
            const std::string text = "Network: log out failed";
            Report(kLogError, text);
            Announce(Failure::Logout, text);
        }
    }
    if (policy_.logoutClosesConnection) {
        connection_->Close();
        connected_ = false;
        if (reporter_) {
            reporter_->RenewSession(ConnectionHandle());
        }
    }
    sessionKey_ = RandomKey();
    return result;
}

bool ClientSession::Ping() {
    const bool ownConnection = !connected_;
    auto outcome = [&](bool ok, std::string_view text) {
        Report(ok ? kLogInfo : kLogWarning, Cat({policy_.pingPrefix, text}));
        if (ownConnection) {
            connection_->Close();
        }
        return ok;
    };
    if (ownConnection) {
        if (!connection_->Create()) {
            return outcome(false, "unable to initialise socket");
        }
        connection_->SetShowErrors(false);
        if (!connection_->Connect(settings_.serverAddress, settings_.serverPort)) {
            return outcome(false, "unable to connect to server");
        }
    }
    Bytes request = BuildEchoRequest(Command::Ping);
    if (!connection_->Send(request)) {
        return outcome(false, "unable to send command to server");
    }
    std::size_t got = connection_->ReceiveWithTimeout(receiveBuffer_.data(), kAnswerFrame,
                                                      settings_.commandTimeoutMs);
    received_ = got;
    if (got < kAnswerFrame) {
        return outcome(false, "no answer from server");
    }
    if (!IsIntact(std::span(receiveBuffer_.data(), got), Kind::Answer)) {
        return outcome(false, "answer from server corrupt");
    }
    if (!AnswerIs(Status::Echo)) {
        return outcome(false, "payload error");
    }
    return outcome(true, "success");
}

bool ClientSession::PrepareXMLFile() {
    return DoneOperation(Command::PrepareXMLFile, std::nullopt, Failure::ServerXml,
                         "Network: preparing server XML result file", kLogInfo,
                         "Network: failed to prepare server XML result file");
}

bool ClientSession::PrepareReceiveFile(const std::string& folder, const std::string& file) {
    return DoneOperation(Command::PrepareReceiveFile, BuildFolderFile({folder, file}),
                         Failure::ReceivePreparation,
                         "Network: prepared file " + FolderFile(folder, file), kLogInfo,
                         "Network: failed to prepare file " + FolderFile(folder, file));
}

bool ClientSession::PrepareXMLConfigFile(const std::string& name) {
    if (!connected_) {
        return false;
    }
    if (!SendEncrypted(Command::PrepareXMLConfigFile, BuildConfigFileName({name}), kAnswerFrame)) {
        return false;
    }
    if (AnswerIs(Status::Done)) {
        return true;
    }
    Report(kLogError, "failed to prepare file " + name);
    return false;
}

bool ClientSession::PrepareServerLogs() {
    if (!connected_) {
        return false;
    }
    return Exchange(Command::PrepareServerLogs, BuildRequest(Command::PrepareServerLogs),
                    kAnswerFrame, settings_.commandTimeoutMs, true) &&
           AnswerIs(Status::Done);
}

bool ClientSession::FileReadyForTX() {
    if (!connected_) {
        return false;
    }
    return Exchange(Command::FileReadyForTX, BuildRequest(Command::FileReadyForTX), 6,
                    settings_.downloadTimeoutMs, true) &&
           AnswerIs(Status::Yes);
}

bool ClientSession::FileTX(std::size_t& count) {
    count = 0;
    fileData_.clear();
    if (!connected_) {
        return false;
    }
    if (!Exchange(Command::FileTX, BuildRequest(Command::FileTX), 0, settings_.downloadTimeoutMs,
                  false)) {
        return false;
    }
    if (receiveBuffer_[3] == 0) {
        return true;
    }
    const std::size_t announced = receiveBuffer_[4] * 256u + receiveBuffer_[5];
    if (announced > kDataBlockSize) {
        return false;  // more than a block can hold
    }
    std::array<std::uint8_t, kDataBlockSize> block{};
    if (connection_->ReceiveWithTimeout(block.data(), block.size(), settings_.restTimeoutMs) <
        block.size()) {
        return false;
    }
    std::optional<Bytes> data =
        DecryptDataBlock(block, static_cast<std::uint16_t>(announced), sessionKey_);
    if (!data) {
        return false;
    }
    fileData_ = std::move(*data);
    count = announced;
    return true;
}

bool ClientSession::ReceivePreparedArchive(const std::string& archivePath) {
    if (!connected_) {
        return false;
    }
    bool ready = false;
    for (int i = 0; i < settings_.readyPollCount && !ready; ++i) {
        if (i > 0 && ShuttingDown()) {
            return false;
        }
        ready = FileReadyForTX();
    }
    if (!ready) {
        return false;
    }
    if (platform::fs::Exists(archivePath)) {
        platform::fs::Delete(archivePath);
    }
    platform::File out;
    platform::File::Mode mode;
    mode.access = platform::File::Access::Write;
    mode.create = true;
    mode.ownerOnly = true;  // a copy of a project file, or the server's keys and hashes
    if (out.Open(archivePath, mode) != platform::FileError::None) {
        return false;
    }
    bool complete = false;
    for (;;) {
        std::size_t count = 0;
        if (!FileTX(count)) {
            break;
        }
        if (count == 0) {
            complete = true;
            break;
        }
        if (out.Write(fileData_.data(), count) != platform::FileError::None) {
            break;
        }
        if (ShuttingDown()) {
            break;
        }
    }
    if (out.Close() != platform::FileError::None) {
        complete = false;
    }
    return complete;
}

bool ClientSession::ReceivePreparedFile() {
    if (!ReceivePreparedArchive(ArchivePath()) || ShuttingDown()) {
        platform::fs::Delete(ArchivePath());  // what came of a copy of project data
        return false;
    }
    // A transfer.dat of an earlier download must not pass for this one if unpacking fails.
    const std::string transfer = TransferPath();
    if (platform::fs::Exists(transfer)) {
        platform::fs::Delete(transfer);
    }
    UnpackTransferContainer(ArchivePath(), transfer, ExtractedAccess::OwnerOnly);
    platform::fs::Delete(ArchivePath());
    ReportSuccess(kLogInfo, "Network: file received for project " + project_);
    return true;
}

bool ClientSession::DownloadFile(const std::string& folder, const std::string& file,
                                 std::uint32_t timeLow, std::uint32_t timeHigh) {
    if (!connected_) {
        return false;
    }
    if (!IsSafeFolderName(folder) || !IsSafeFileName(file) ||
        !FolderAvoidsLinks(settings_.localRoot, folder)) {
        return false;
    }
    if (!PrepareReceiveFile(folder, file)) {
        return false;
    }
    if (!ReceivePreparedArchive(ArchivePath()) || ShuttingDown()) {
        platform::fs::Delete(ArchivePath());  // what came of a copy of project data
        return false;
    }
    const std::string target = ProjectFilePath(settings_.localRoot, folder, file);
    // The unpacked content replaces the target only once it is complete; the old file stays
    // until then.
    bool unpacked = UnpackTransferContainer(ArchivePath(), target);
    platform::fs::Delete(ArchivePath());
    ReportSuccess(kLogInfo, "Network: file received for project " + project_);
    bool result = false;
    if (unpacked && platform::fs::SetLastWriteTime(target, Join64(timeLow, timeHigh))) {
        result = true;
        if (reporter_) {
            reporter_->UserActivity("Project " + project_ + ": updated file " +
                                    FolderFile(folder, file) + " from server");
        }
    }
    if (reporter_) {
        reporter_->FilesReceived("New / Updated files received");
    }
    return result;
}

bool ClientSession::PrepareTransmitFile(const std::string& folder, const std::string& file,
                                        std::uint32_t timeLow, std::uint32_t timeHigh,
                                        std::uint32_t sizeLow, std::uint32_t sizeHigh) {
    TransmitFilePayload p{folder, file, Join64(timeLow, timeHigh), Join64(sizeLow, sizeHigh)};
    const std::string where = project_ + ", file ";
    return DoneOperation(
        Command::PrepareTransmitFile, BuildTransmitFile(p), Failure::TransmitPreparation,
        "Network: project " + where + "prepared: " + FolderFile(folder, file), kLogInfo,
        "Network: project " + where + "preparation failed: " + FolderFile(folder, file));
}

void ClientSession::CloseUploadArchive() {
    archive_.Close();
    uploadArchiveOpen_ = false;
}

// Reads the next piece of the archive and sends it, or the end of the upload when the archive
// is exhausted (ended).
ClientSession::BlockOutcome ClientSession::SendBlock(const std::string& archivePath,
                                                     std::size_t& count, bool& ended) {
    count = 0;
    ended = false;
    if (!connected_) {
        return BlockOutcome::Failed;
    }
    if (!uploadArchiveOpen_) {
        platform::File::Mode mode;
        mode.access = platform::File::Access::Read;
        if (archive_.Open(archivePath, mode) != platform::FileError::None) {
            return BlockOutcome::Failed;
        }
        uploadArchiveOpen_ = true;
    }
    std::array<std::uint8_t, kDataBlockSize> piece{};
    std::size_t got = 0;
    if (archive_.Read(piece.data(), piece.size(), got) != platform::FileError::None) {
        // A read error must not pass for the end of the archive: that would store a cut file.
        CloseUploadArchive();
        return BlockOutcome::Failed;
    }
    count = got;
    ended = got == 0;
    Bytes request = BuildBlockRequest(std::span(piece.data(), got), sessionKey_);
    if (!Exchange(Command::TXFileClient2Server, request, kAnswerFrame, settings_.commandTimeoutMs,
                  true)) {
        return BlockOutcome::Failed;
    }
    if (!AnswerIs(Status::Done)) {
        return BlockOutcome::Refused;
    }
    Rearm(Failure::Transmission);
    return BlockOutcome::Done;
}

bool ClientSession::TXFileClient2Server(const std::string& folder, const std::string& file,
                                        std::size_t& count) {
    bool ended = false;
    BlockOutcome outcome = SendBlock(ArchivePath(), count, ended);
    if (outcome == BlockOutcome::Refused) {
        const std::string text = "Network: project " + project_ +
                                 ", transmission of file failed : " + FolderFile(folder, file);
        Report(kLogError, text);
        Announce(Failure::Transmission, text);
    }
    if (ended && uploadArchiveOpen_) {
        CloseUploadArchive();
        if (outcome == BlockOutcome::Done) {
            ReportSuccess(kLogInfo,
                          "Network: project " + project_ +
                              ", transmission of file done : " + FolderFile(folder, file));
        }
    }
    return outcome == BlockOutcome::Done;
}

bool ClientSession::TXFileClient2Server(const std::string& archivePath, std::size_t& count) {
    bool ended = false;
    BlockOutcome outcome = SendBlock(archivePath, count, ended);
    if (ended && uploadArchiveOpen_) {
        CloseUploadArchive();
    }
    return outcome == BlockOutcome::Done;
}

bool ClientSession::UploadFile(const std::string& folder, const std::string& file,
                               std::uint32_t timeLow, std::uint32_t timeHigh, std::uint32_t sizeLow,
                               std::uint32_t sizeHigh) {
    if (!connected_) {
        return false;  // before the missing-file rule, which would pass for a success
    }
    const std::string local = ProjectFilePath(settings_.localRoot, folder, file);
    if (!platform::fs::IsFile(local)) {
        Report(kLogWarning,
               "file " + FolderFile(folder, file) + " not found, will be not be sent to server");
        return true;
    }
    // An archive left open by an earlier, failed upload must not feed this one.
    CloseUploadArchive();
    const std::string archive = ArchivePath();
    if (platform::fs::Exists(archive)) {
        platform::fs::Delete(archive);
    }
    PackTransferContainer(archive, local);
    // The archive is a copy of the project file: it goes when the upload ends, either way.
    struct ArchiveRemoval {
        ClientSession& session;
        const std::string& path;
        ~ArchiveRemoval() {
            session.CloseUploadArchive();
            platform::fs::Delete(path);
        }
    } removal{*this, archive};
    if (!PrepareTransmitFile(folder, file, timeLow, timeHigh, sizeLow, sizeHigh)) {
        return false;
    }
    for (;;) {
        std::size_t count = 0;
        bool ok = TXFileClient2Server(folder, file, count);
        if (ok && count == 0) {
            if (reporter_) {
                reporter_->UserActivity("Project " + project_ + ": sent file " +
                                        FolderFile(folder, file) + " to server");
            }
            return true;
        }
        if (!ok || ShuttingDown()) {
            CloseUploadArchive();
            return false;
        }
    }
}

bool ClientSession::DeleteServerFile(const std::string& folder, const std::string& file) {
    return DoneOperation(Command::DeleteServerFile, BuildFolderFile({folder, file}),
                         Failure::Delete, "Network: delete file " + FolderFile(folder, file),
                         kLogInfo, "Network: failed to delete file " + FolderFile(folder, file));
}

bool ClientSession::ChangeUserPassword(const std::string& oldPassword,
                                       const std::string& newPassword, const std::string& user,
                                       const std::string& project, std::uintptr_t projectEntry) {
    const std::string who = "Network: project " + project + ", user " + user;
    bool ok = DoneOperation(Command::ChangeUserPassword,
                            BuildUserPasswordChange({oldPassword, newPassword, user, project}),
                            Failure::Password, who + " has changed password on server", kLogWarning,
                            who + " failed to changed password on server");
    if (ok && reporter_) {
        reporter_->PasswordChanged(projectEntry);
    }
    return ok;
}

bool ClientSession::ChangeServerRemotePassword(const std::string& oldPassword,
                                               const std::string& newPassword) {
    if (!connected_) {
        return false;
    }
    if (!SendEncrypted(Command::ChangeServerRemotePassword,
                       BuildRemotePasswordChange({oldPassword, newPassword}), kAnswerFrame)) {
        return false;
    }
    if (AnswerIs(Status::Done)) {
        return true;
    }
    Report(kLogError, "failed to change password");
    return false;
}

}  // namespace quillbox::protocol
