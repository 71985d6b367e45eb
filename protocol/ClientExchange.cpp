#include "protocol/ClientExchange.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "common/crypto/SecretWipe.h"
#include "common/log/LogEntry.h"
#include "platform/Clock.h"
#include "platform/StopPoint.h"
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

constexpr std::size_t kAnswerFrame = 7;  // a status answer of two bytes

}  // namespace

ClientExchange::ClientExchange(ClientSessionSettings settings,
                               std::unique_ptr<SessionReporter> reporter, SessionPolicy policy)
    : settings_(std::move(settings)),
      reporter_(std::move(reporter)),
      policy_(std::move(policy)),
      connection_(std::make_unique<ProtocolSocket>(ProtocolSocket::Role::ClientConnection)),
      sessionKey_(RandomKey()) {}

ClientExchange::~ClientExchange() {
    WipeSecret(password_);
    WipeSecret(sessionKey_);
}

void ClientExchange::Report(std::int32_t level, const std::string& text) {
    if (level <= kLogWarning) {
        lastFailure_ = text;
    }
    if (reporter_) {
        reporter_->Log(level, text);
    }
}

void ClientExchange::ReportSuccess(std::int32_t level, const std::string& text) {
    if (policy_.reportSuccess) {
        Report(level, text);
    }
}

void ClientExchange::Announce(Failure kind, const std::string& text) {
    bool& flag = announced_[static_cast<std::size_t>(kind)];
    if (!policy_.announceFailures || flag) {
        return;
    }
    flag = true;
    if (reporter_) {
        reporter_->Balloon(text);
    }
}

void ClientExchange::Rearm(Failure kind) {
    announced_[static_cast<std::size_t>(kind)] = false;
}

bool ClientExchange::ShuttingDown() const {
    return settings_.shuttingDown != nullptr && settings_.shuttingDown->load();
}

void ClientExchange::Pause() const {
    if (settings_.exchangePauseMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(settings_.exchangePauseMs));
    }
}

bool ClientExchange::SendCommand(std::string_view name, std::uint8_t command,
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
        connectionLost_ = true;
        lastCause_ = "the connection broke while sending";
        Report(kLogWarning, Cat({"Network: unable to send command ", name, " to server"}));
        return finish(false);
    }
    bool answered = false;
    if (fixed) {
        expectedLength = std::min(expectedLength, receiveBuffer_.size());
        received = Receive(receiveBuffer_.data(), expectedLength, timeoutMs);
        answered = received >= expectedLength;
    } else {
        received = Receive(receiveBuffer_.data(), kHeaderSize, timeoutMs);
        if (received >= kHeaderSize) {
            std::size_t rest = receiveBuffer_[3] + 1u;
            std::size_t got =
                Receive(receiveBuffer_.data() + kHeaderSize, rest, settings_.restTimeoutMs);
            received += got;
            answered = got >= rest;
        }
    }
    if (!answered) {
        // Silence is how the server refuses a request; a closed connection or half an answer
        // (whose rest may still come and be taken for the next answer) is not.
        const bool closed = connection_->PeerClosed();
        if (received > 0 || closed || ++unansweredInRow_ >= 3) {
            connectionLost_ = true;
        }
        lastCause_ = received > 0 ? "connection cut after " + std::to_string(received) + " bytes"
                     : closed
                         ? "the server closed the connection"
                         : "no answer within " + std::to_string((timeoutMs + 999) / 1000) + " s";
        if (command != Id(Command::FileReadyForTX) && policy_.reportMissingAnswer) {
            Report(kLogWarning, Cat({"Network: no answer from server for command ", name}));
        }
        return finish(false);
    }
    unansweredInRow_ = 0;
    switch (CheckAnswer(std::span(receiveBuffer_.data(), received), command)) {
        case AnswerCheck::Corrupt:
            connectionLost_ = true;
            lastCause_ = "corrupt answer";
            Report(kLogWarning,
                   Cat({"Network: answer from server for command ", name, " corrupt"}));
            break;
        case AnswerCheck::WrongCommand:
            connectionLost_ = true;
            lastCause_ = "answer to another command";
            Report(kLogWarning, Cat({"Network: answer from server for command ", name,
                                     " contains wrong command ID"}));
            break;
        case AnswerCheck::Ok:
            result = true;
            break;
    }
    return finish(result);
}

std::size_t ClientExchange::Receive(std::uint8_t* out, std::size_t count, int timeoutMs) {
    std::size_t got = 0;
    const std::int64_t end = platform::MonotonicMs() + std::max(timeoutMs, 0);
    for (;;) {
        const std::size_t take = std::min(count - got, inboxEnd_ - inboxStart_);
        std::memcpy(out + got, inbox_.data() + inboxStart_, take);
        inboxStart_ += take;
        got += take;
        if (got == count) {
            return got;
        }
        inboxStart_ = inboxEnd_ = 0;
        const std::int64_t left = end - platform::MonotonicMs();
        const long arrived = connection_->ReceiveAvailable(
            inbox_.data(), inbox_.size(), static_cast<int>(std::max<std::int64_t>(left, 0)));
        if (arrived <= 0) {
            if (arrived < 0 || left <= 0 || connection_->PeerClosed()) {
                return got;
            }
            continue;  // woken early without data: wait on for the rest of the time
        }
        inboxEnd_ = static_cast<std::size_t>(arrived);
    }
}

bool ClientExchange::Exchange(Command c, const Bytes& request, std::size_t expected, int timeoutMs,
                              bool fixed) {
    if (request.empty() || request.size() > sendBuffer_.size()) {
        return false;
    }
    std::copy(request.begin(), request.end(), sendBuffer_.begin());
    std::size_t received = 0;
    return SendCommand(CommandName(Id(c)), Id(c), request.size(), expected, timeoutMs, fixed,
                       received);
}

bool ClientExchange::SendEncrypted(Command c, std::optional<Bytes> plaintext,
                                   std::size_t expected) {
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

bool ClientExchange::AnswerIs(Status s) const {
    return HasStatus(std::span(receiveBuffer_.data(), received_), s);
}

bool ClientExchange::DoneOperation(Command c, std::optional<Bytes> plaintext, Failure kind,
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
    lastCause_ = "the server refused it";
    if (!failureText.empty()) {
        Report(kLogError, failureText);
        Announce(kind, failureText);
    }
    return false;
}

bool ClientExchange::CreateConnection() {
    ForgetReceived();
    return connection_->Create().Ok();
}

bool ClientExchange::Connect() {
    // Either failure stays with the connection (LastStatus, LastReason) for the caller to tell.
    if (!connection_->Create()) {
        return false;
    }
    ForgetReceived();
    if (!connection_->Connect(settings_.serverAddress, settings_.serverPort)) {
        return false;
    }
    connected_ = true;
    connectionLost_ = false;
    unansweredInRow_ = 0;
    return true;
}

void ClientExchange::CloseConnection() {
    connection_->Close();
    ForgetReceived();
    connected_ = false;
    loggedIn_ = false;
}

bool ClientExchange::ConnectAndLogin(const std::string& project, const std::string& user,
                                     const std::string& password, const std::string& clientName) {
    project_ = project;
    user_ = user;
    password_ = password;
    clientName_ = clientName;
    if (project.empty() || user.empty() || password.empty() || clientName.empty()) {
        return false;
    }
    if (!connection_->IsCreated()) {
        connection_->Create();
    }
    ForgetReceived();
    if (!connection_->Connect(settings_.serverAddress, settings_.serverPort)) {
        std::string text = "Network: unable to connect to server for project " + project;
        Report(kLogError, text);
        Announce(Failure::ConnectLogin, text);
        return false;
    }
    connected_ = true;
    connectionLost_ = false;
    unansweredInRow_ = 0;
    std::string failure;
    if (!GetSessionKey()) {
        failure = "Network: unable to get a session key for project " + project;
    } else if (!Login()) {
        failure = "Network: unable to log in for project " + project;
    } else {
        loggedIn_ = true;
        return true;
    }
    // The old wire refuses a log-in (or a session key under another global key) by silence.
    if (unansweredInRow_ > 0) {
        failure += std::string(": ") + kLoginNotAccepted;
    }
    Report(kLogError, failure);
    connection_->Close();
    ForgetReceived();
    connected_ = false;
    Announce(Failure::ConnectLogin, failure);
    if (reporter_) {
        reporter_->RenewSession();
    }
    return false;
}

bool ClientExchange::GetSessionKey() {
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

bool ClientExchange::Login() {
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

bool ClientExchange::LoginServerRemote(const std::string& password) {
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

bool ClientExchange::Logout() {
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
        ForgetReceived();
        connected_ = false;
        if (reporter_) {
            reporter_->RenewSession();
        }
    }
    sessionKey_ = RandomKey();
    return result;
}

bool ClientExchange::Ping() {
    const bool ownConnection = !connected_;
    auto outcome = [&](bool ok, std::string_view text) {
        Report(ok ? kLogInfo : kLogWarning, Cat({policy_.pingPrefix, text}));
        if (ownConnection) {
            connection_->Close();
        }
        return ok;
    };
    if (ownConnection) {
        ForgetReceived();
        if (!connection_->Create()) {
            return outcome(false, "unable to initialise socket");
        }
        if (!connection_->Connect(settings_.serverAddress, settings_.serverPort)) {
            return outcome(false, "unable to connect to server");
        }
    }
    Bytes request = BuildEchoRequest(Command::Ping);
    if (!connection_->Send(request)) {
        return outcome(false, "unable to send command to server");
    }
    std::size_t got = Receive(receiveBuffer_.data(), kAnswerFrame, settings_.commandTimeoutMs);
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

bool ClientExchange::PrepareXMLFile() {
    return DoneOperation(Command::PrepareXMLFile, std::nullopt, Failure::ServerXml,
                         "Network: preparing server XML result file", kLogInfo,
                         "Network: failed to prepare server XML result file");
}

bool ClientExchange::PrepareReceiveFile(const std::string& folder, const std::string& file) {
    const bool prepared = DoneOperation(
        Command::PrepareReceiveFile, BuildFolderFile({folder, file}), Failure::ReceivePreparation,
        "Network: prepared file " + FolderFile(folder, file), kLogInfo,
        "Network: failed to prepare file " + FolderFile(folder, file));
    if (prepared) {
        platform::StopPoint("client.download.prepared");
    }
    return prepared;
}

bool ClientExchange::PrepareXMLConfigFile(const std::string& name) {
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

bool ClientExchange::PrepareServerLogs() {
    if (!connected_) {
        return false;
    }
    return Exchange(Command::PrepareServerLogs, BuildRequest(Command::PrepareServerLogs),
                    kAnswerFrame, settings_.commandTimeoutMs, true) &&
           AnswerIs(Status::Done);
}

ClientExchange::Readiness ClientExchange::FileReadyForTX() {
    if (!connected_ || !Exchange(Command::FileReadyForTX, BuildRequest(Command::FileReadyForTX), 6,
                                 settings_.downloadTimeoutMs, true)) {
        return Readiness::NoAnswer;
    }
    return AnswerIs(Status::Yes) ? Readiness::Ready : Readiness::NotReady;
}

bool ClientExchange::FileTX(std::size_t& count) {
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
    // From here on a failure leaves the stream inside a block: nothing after it can be read.
    const std::size_t announced = receiveBuffer_[4] * 256u + receiveBuffer_[5];
    const std::string damaged = "Network: data block from server for command FileTX damaged";
    if (announced > kDataBlockSize) {
        connectionLost_ = true;
        ReportDamagedBlock(damaged);
        lastCause_ = "corrupt answer";
        return false;  // more than a block can hold
    }
    std::array<std::uint8_t, kDataBlockSize> block{};
    if (const std::size_t got = Receive(block.data(), block.size(), settings_.restTimeoutMs);
        got < block.size()) {
        connectionLost_ = true;
        ReportDamagedBlock(damaged);
        lastCause_ = "connection cut after " + std::to_string(received_ + got) + " bytes";
        return false;
    }
    std::optional<Bytes> data =
        DecryptDataBlock(block, static_cast<std::uint16_t>(announced), sessionKey_);
    if (!data) {
        connectionLost_ = true;
        ReportDamagedBlock(damaged);
        lastCause_ = "corrupt answer";
        return false;
    }
    fileData_ = std::move(*data);
    count = announced;
    return true;
}

void ClientExchange::ReportDamagedBlock(const std::string& text) {
    // The remote tool's status line keeps its own texts for a download that broke off.
    if (policy_.reportMissingAnswer) {
        Report(kLogWarning, text);
    }
}

bool ClientExchange::PrepareTransmitFile(const std::string& folder, const std::string& file,
                                         std::uint64_t lastWriteTime, std::uint64_t size) {
    TransmitFilePayload p{folder, file, lastWriteTime, size};
    const std::string where = project_ + ", file ";
    return DoneOperation(
        Command::PrepareTransmitFile, BuildTransmitFile(p), Failure::TransmitPreparation,
        "Network: project " + where + "prepared: " + FolderFile(folder, file), kLogInfo,
        "Network: project " + where + "preparation failed: " + FolderFile(folder, file));
}

ClientExchange::BlockOutcome ClientExchange::TXFileClient2Server(
    std::span<const std::uint8_t> bytes) {
    if (!connected_ || bytes.size() > kDataBlockSize) {
        return BlockOutcome::Failed;
    }
    const Bytes request = BuildBlockRequest(bytes, sessionKey_);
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

bool ClientExchange::DeleteServerFile(const std::string& folder, const std::string& file) {
    return DoneOperation(Command::DeleteServerFile, BuildFolderFile({folder, file}),
                         Failure::Delete, "Network: delete file " + FolderFile(folder, file),
                         kLogInfo, "Network: failed to delete file " + FolderFile(folder, file));
}

bool ClientExchange::ChangeUserPassword(const std::string& oldPassword,
                                        const std::string& newPassword, const std::string& user,
                                        const std::string& project) {
    const std::string who = "Network: project " + project + ", user " + user;
    bool ok = DoneOperation(Command::ChangeUserPassword,
                            BuildUserPasswordChange({oldPassword, newPassword, user, project}),
                            Failure::Password, who + " has changed password on server", kLogWarning,
                            who +
                                ": the server refused the new password (the old password is not "
                                "the one it holds)");
    if (ok && reporter_) {
        reporter_->PasswordChanged();
    }
    return ok;
}

bool ClientExchange::ChangeServerRemotePassword(const std::string& oldPassword,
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
