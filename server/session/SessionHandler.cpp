#include "server/session/SessionHandler.h"

#include <algorithm>
#include <array>

#include "common/crypto/Credentials.h"
#include "platform/FileSystem.h"
#include "protocol/wire/Payloads.h"
#include "server/model/ServerMessages.h"
#include "server/session/ServerConnection.h"

namespace quillbox::server {

namespace {

using protocol::ByteSpan;
using protocol::Command;
using protocol::Id;
using protocol::Status;

using R = SessionHandler::Requirement;
using L = SessionHandler::LengthRule;

std::uint8_t LengthOf(ByteSpan packet) {
    return packet[3];
}

bool MeetsLengthRule(ByteSpan packet, L rule) {
    const std::uint8_t length = LengthOf(packet);
    switch (rule) {
        case L::Echo:
            return length == 2 && packet[4] == protocol::kAnswerMarker1 &&
                   packet[5] == protocol::kAnswerMarker2;
        case L::Exactly16:
            return length == 16;
        case L::NotZero:
            return length != 0;
        case L::Zero:
            return length == 0;
        case L::Any:
            return true;
    }
    return false;
}

}  // namespace

// Every command the server knows, with what it needs before its handler runs.
const SessionHandler::CommandEntry* SessionHandler::FindCommand(std::uint8_t id) {
    static const std::array<SessionHandler::CommandEntry, 17> kCommands{{
        {Id(Command::Ping), R::Nothing, L::Echo, &SessionHandler::HandlePing},
        {Id(Command::GetSessionKey), R::Nothing, L::Exactly16,
         &SessionHandler::HandleGetSessionKey},
        {Id(Command::Login), R::Nothing, L::NotZero, &SessionHandler::HandleLogin},
        {Id(Command::Logout), R::Nothing, L::Echo, &SessionHandler::HandleLogout},
        {Id(Command::LoginServerRemote), R::Nothing, L::NotZero,
         &SessionHandler::HandleLoginServerRemote},
        {Id(Command::PrepareXMLFile), R::UserLoggedIn, L::Zero,
         &SessionHandler::HandlePrepareXMLFile},
        {Id(Command::ScanResultChanged), R::UserLoggedIn, L::Zero,
         &SessionHandler::HandleScanResultChanged},
        {Id(Command::PrepareReceiveFile), R::UserLoggedIn, L::NotZero,
         &SessionHandler::HandlePrepareReceiveFile},
        {Id(Command::PrepareXMLConfigFile), R::RemoteLoggedIn, L::NotZero,
         &SessionHandler::HandlePrepareXMLConfigFile},
        {Id(Command::PrepareServerLogs), R::RemoteLoggedIn, L::Zero,
         &SessionHandler::HandlePrepareServerLogs},
        {Id(Command::FileReadyForTX), R::Nothing, L::Zero, &SessionHandler::HandleFileReadyForTX},
        {Id(Command::FileTX), R::UserOrServerLogs, L::Zero, &SessionHandler::HandleFileTX},
        {Id(Command::PrepareTransmitFile), R::UserLoggedIn, L::NotZero,
         &SessionHandler::HandlePrepareTransmitFile},
        {Id(Command::TXFileClient2Server), R::Nothing, L::Any,
         &SessionHandler::HandleTXFileClient2Server},
        {Id(Command::DeleteServerFile), R::UserLoggedIn, L::NotZero,
         &SessionHandler::HandleDeleteServerFile},
        {Id(Command::ChangeServerRemotePassword), R::RemoteLoggedIn, L::NotZero,
         &SessionHandler::HandleChangeServerRemotePassword},
        {Id(Command::ChangeUserPassword), R::UserLoggedIn, L::NotZero,
         &SessionHandler::HandleChangeUserPassword},
    }};
    auto it = std::find_if(kCommands.begin(), kCommands.end(),
                           [id](const SessionHandler::CommandEntry& c) { return c.id == id; });
    return it == kCommands.end() ? nullptr : &*it;
}

void SessionHandler::Attach(ServerConnection& connection, SessionContext context) {
    connection_ = &connection;
    context_ = std::move(context);
    // Kept, so the log-out line at the end of the connection can name the peer after the socket
    // is gone.
    peerAddress_ = connection.PeerAddress();
    peerPort_ = connection.PeerPort();
}

void SessionHandler::Dispatch(ByteSpan bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    std::size_t done = 0;
    while (done < pending_.size()) {
        ByteSpan rest(pending_.data() + done, pending_.size() - done);
        if (!protocol::HasMarker(rest, protocol::Kind::Request)) {
            Log(kLogWarning, "network handling: corrupt packet");
            pending_.clear();  // no way to find the next packet's start: drop what came so far
            return;
        }
        const std::size_t needed = protocol::RequestSizeNeeded(rest);
        if (needed == 0 || rest.size() < needed) {
            break;  // the rest of the packet is still on its way
        }
        ByteSpan packet = rest.first(needed);
        if (!protocol::IsIntact(packet, protocol::Kind::Request)) {
            Log(kLogWarning, "network handling: corrupt packet");
            pending_.clear();
            return;
        }
        DispatchPacket(packet);
        done += needed;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(done));
}

void SessionHandler::DispatchPacket(ByteSpan packet) {
    const CommandEntry* command = FindCommand(packet[2]);
    if (command == nullptr) {
        Log(kLogWarning, "network handling: unknown packet");
        return;
    }
    bool allowed = false;
    switch (command->requirement) {
        case R::Nothing:
            allowed = true;
            break;
        case R::UserLoggedIn:
            allowed = userLoggedIn_;
            break;
        case R::RemoteLoggedIn:
            allowed = remoteLoggedIn_;
            break;
        case R::UserOrServerLogs:
            allowed = userLoggedIn_ || downloadIsServerLogs_;
            break;
    }
    if (!allowed || !MeetsLengthRule(packet, command->lengthRule) || command->handler == nullptr) {
        return;
    }
    (this->*(command->handler))(packet);
}

bool SessionHandler::Send(const protocol::Bytes& answer) {
    return connection_ != nullptr && !answer.empty() && connection_->Send(answer);
}

void SessionHandler::Log(std::int32_t level, const std::string& text) const {
    context_.log.Log(level, text);
}

void SessionHandler::WriteUserActivity(const std::string& text) const {
    if (context_.logUserActivity && context_.userActivity) {
        context_.userActivity->Write(text);
    }
}

void SessionHandler::ClearLogin() {
    currentProject_ = nullptr;
    currentUser_ = nullptr;
    userLoggedIn_ = false;
    remoteLoggedIn_ = false;
}

std::string SessionHandler::FromPeer() const {
    return "from IP " + peerAddress_ + " at Port " + std::to_string(peerPort_);
}

void SessionHandler::HandlePing(ByteSpan) {
    if (Send(protocol::BuildStatusAnswer(Command::Ping, Status::Echo))) {
        Log(kLogInfo, "Ping handled " + FromPeer());
    }
}

void SessionHandler::HandleGetSessionKey(ByteSpan packet) {
    protocol::Key request{};
    std::copy_n(packet.begin() + 4, request.size(), request.begin());
    const protocol::Key peerRandom =
        protocol::DecryptKey(request, protocol::BootstrapKey(context_.globalKey));
    // The login state stays; only the key of the following encrypted requests changes.
    sessionKey_ = protocol::RandomKey();
    if (Send(protocol::BuildGetSessionKeyAnswer(sessionKey_, peerRandom))) {
        Log(kLogInfo, "GetSessionKey handled " + FromPeer());
    }
}

void SessionHandler::HandleLogin(ByteSpan packet) {
    const protocol::Bytes plaintext =
        protocol::DecryptPayload(protocol::PayloadOf(packet), sessionKey_);
    userLoggedIn_ = false;
    currentProject_ = nullptr;
    currentUser_ = nullptr;
    const auto login = protocol::ParseLogin(plaintext);
    if (!login || !context_.projects) {
        return;  // lengths beyond the payload: refused like wrong credentials
    }
    const std::string hash = HashPassword(login->password);
    for (const auto& project : *context_.projects) {
        if (project->name != login->project) {
            continue;
        }
        for (const auto& user : project->users) {
            if (user->userName == login->user && user->PasswordHash() == hash) {
                currentProject_ = project.get();
                currentUser_ = user.get();
                userLoggedIn_ = true;
                break;
            }
        }
        if (userLoggedIn_) {
            break;
        }
    }
    if (!userLoggedIn_) {
        return;  // a refused login gets no answer and no log line
    }
    const std::string text = "User " + currentUser_->userName + " logged in on project " +
                             currentProject_->name + " " + FromPeer();
    WriteUserActivity(text);
    if (Send(protocol::BuildStatusAnswer(Command::Login, Status::Done))) {
        Log(kLogInfo, text);
    }
}

void SessionHandler::HandleLoginServerRemote(ByteSpan packet) {
    const protocol::Bytes plaintext =
        protocol::DecryptPayload(protocol::PayloadOf(packet), sessionKey_);
    const auto login = protocol::ParseRemoteLogin(plaintext);
    if (!login || login->password.empty()) {
        return;
    }
    if (!context_.remoteAdministrationOn ||
        HashPassword(login->password) != context_.remotePasswordHash) {
        return;
    }
    if (Send(protocol::BuildStatusAnswer(Command::LoginServerRemote, Status::Done))) {
        remoteLoggedIn_ = true;
        Log(kLogInfo, "remote server logged in");
    }
}

void SessionHandler::HandleLogout(ByteSpan) {
    std::string text;
    if (userLoggedIn_ && currentUser_ != nullptr && currentProject_ != nullptr) {
        text = "User " + currentUser_->userName + " logged out on project " +
               currentProject_->name + " " + FromPeer();
    }
    if (remoteLoggedIn_) {
        text = "Server remote tool logged out " + FromPeer();
    }
    WriteUserActivity(text);
    if (Send(protocol::BuildStatusAnswer(Command::Logout, Status::Echo))) {
        Log(kLogInfo, text);
    }
    if (userLoggedIn_ && currentProject_ != nullptr && currentProject_->filesChanged.load()) {
        context_.owner.Post(WM_PROJECT_CHANGED, reinterpret_cast<std::uintptr_t>(currentProject_));
    }
    sessionKey_ = protocol::RandomKey();
    ClearLogin();
    downloadIsServerLogs_ = false;
    DropUpload();
}

void SessionHandler::HandleFileReadyForTX(ByteSpan) {
    Send(protocol::BuildStatusAnswer(Command::FileReadyForTX,
                                     downloadReady_ ? Status::Yes : Status::No));
}

void SessionHandler::HandleScanResultChanged(ByteSpan) {
    const bool changed = currentUser_ != nullptr && currentUser_->scanResultChanged.load();
    Send(protocol::BuildStatusAnswer(Command::ScanResultChanged,
                                     changed ? Status::Yes : Status::No));
}

void SessionHandler::EndOfConnection() {
    CloseDownloadFile();
    DropUpload();
    if (userLoggedIn_) {
        if (currentUser_ != nullptr && currentProject_ != nullptr) {
            WriteUserActivity("User " + currentUser_->userName + " logged out on project " +
                              currentProject_->name + " " + FromPeer());
        }
        sessionKey_ = protocol::RandomKey();
        ClearLogin();
    }
    if (platform::fs::Exists(kServerLogsArchive)) {
        platform::fs::Delete(kServerLogsArchive);
    }
    connection_ = nullptr;
}

}  // namespace quillbox::server
