#include "server/session/SessionHandler.h"

#include <algorithm>
#include <array>

#include "common/crypto/SecretWipe.h"
#include "common/text/Text.h"
#include "platform/FileSystem.h"
#include "protocol/wire/Payloads.h"
#include "server/model/ServerPaths.h"
#include "server/session/LoginPasswords.h"
#include "server/session/ServerConnection.h"
#include "server/session/SessionLogout.h"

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
    using S = SessionHandler;
    using P = ByteSpan;
    static const std::array<SessionHandler::CommandEntry, 17> kCommands{{
        {Id(Command::Ping), R::Nothing, L::Echo, [](S& s, P p) { s.HandlePing(p); }},
        {Id(Command::GetSessionKey), R::Nothing, L::Exactly16,
         [](S& s, P p) { s.HandleGetSessionKey(p); }},
        {Id(Command::Login), R::SessionKey, L::NotZero, [](S& s, P p) { s.HandleLogin(p); }},
        {Id(Command::Logout), R::Nothing, L::Echo, [](S& s, P p) { s.HandleLogout(p); }},
        {Id(Command::LoginServerRemote), R::SessionKey, L::NotZero,
         [](S& s, P p) { s.HandleLoginServerRemote(p); }},
        {Id(Command::PrepareXMLFile), R::UserLoggedIn, L::Zero,
         [](S& s, P p) { s.files_.HandlePrepareXMLFile(p); }},
        {Id(Command::ScanResultChanged), R::UserLoggedIn, L::Zero,
         [](S& s, P p) { s.HandleScanResultChanged(p); }},
        {Id(Command::PrepareReceiveFile), R::UserLoggedIn, L::NotZero,
         [](S& s, P p) { s.files_.HandlePrepareReceiveFile(p); }},
        {Id(Command::PrepareXMLConfigFile), R::RemoteLoggedIn, L::NotZero,
         [](S& s, P p) { s.remote_.HandlePrepareXMLConfigFile(p); }},
        {Id(Command::PrepareServerLogs), R::RemoteLoggedIn, L::Zero,
         [](S& s, P p) { s.remote_.HandlePrepareServerLogs(p); }},
        {Id(Command::FileReadyForTX), R::Nothing, L::Zero,
         [](S& s, P p) { s.transfers_.HandleFileReadyForTX(p); }},
        {Id(Command::FileTX), R::UserOrServerLogs, L::Zero,
         [](S& s, P p) { s.transfers_.HandleFileTX(p); }},
        {Id(Command::PrepareTransmitFile), R::UserLoggedIn, L::NotZero,
         [](S& s, P p) { s.files_.HandlePrepareTransmitFile(p); }},
        {Id(Command::TXFileClient2Server), R::Nothing, L::Any,
         [](S& s, P p) { s.HandleTXFileClient2Server(p); }},
        {Id(Command::DeleteServerFile), R::UserLoggedIn, L::NotZero,
         [](S& s, P p) { s.files_.HandleDeleteServerFile(p); }},
        {Id(Command::ChangeServerRemotePassword), R::RemoteLoggedIn, L::NotZero,
         [](S& s, P p) { s.passwords_.HandleChangeServerRemotePassword(p); }},
        {Id(Command::ChangeUserPassword), R::UserLoggedIn, L::NotZero,
         [](S& s, P p) { s.passwords_.HandleChangeUserPassword(p); }},
    }};
    auto it = std::find_if(kCommands.begin(), kCommands.end(),
                           [id](const SessionHandler::CommandEntry& c) { return c.id == id; });
    return it == kCommands.end() ? nullptr : &*it;
}

void SessionHandler::Attach(ServerConnection& connection, SessionContext context) {
    session_.Attach(connection, std::move(context));
}

void SessionHandler::Dispatch(ByteSpan bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    std::size_t done = 0;
    while (done < pending_.size()) {
        ByteSpan rest(pending_.data() + done, pending_.size() - done);
        if (!protocol::HasMarker(rest, protocol::Kind::Request)) {
            session_.LogPeerWarning("network handling: corrupt packet");
            pending_.clear();  // no way to find the next packet's start: drop what came so far
            return;
        }
        const std::size_t needed = protocol::RequestSizeNeeded(rest);
        if (needed == 0 || rest.size() < needed) {
            break;  // the rest of the packet is still on its way
        }
        ByteSpan packet = rest.first(needed);
        if (!protocol::IsIntact(packet, protocol::Kind::Request)) {
            session_.LogPeerWarning("network handling: corrupt packet");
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
        session_.LogPeerWarning("network handling: unknown packet");
        return;
    }
    bool allowed = false;
    switch (command->requirement) {
        case R::Nothing:
            allowed = true;
            break;
        case R::SessionKey:
            // Under the zero key anybody could log in with a name and a password alone; after
            // the exchange only a peer that holds the global key knows the session key.
            allowed = session_.keyExchanged;
            if (!allowed) {
                session_.LogPeerWarning(std::string(protocol::CommandName(command->id)) +
                                        " refused, no session key was exchanged on the "
                                        "connection, " +
                                        session_.FromPeer());
            }
            break;
        case R::UserLoggedIn:
            allowed = session_.userLoggedIn;
            break;
        case R::RemoteLoggedIn:
            allowed = session_.remoteLoggedIn;
            break;
        case R::UserOrServerLogs:
            allowed = session_.userLoggedIn || transfers_.ServerLogsDownload();
            break;
    }
    if (!allowed || !MeetsLengthRule(packet, command->lengthRule) || command->handler == nullptr) {
        return;
    }
    command->handler(*this, packet);
}

void SessionHandler::HandlePing(ByteSpan) {
    if (session_.Send(protocol::BuildStatusAnswer(Command::Ping, Status::Echo))) {
        session_.Log(kLogInfo, "Ping handled " + session_.FromPeer());
    }
}

void SessionHandler::HandleGetSessionKey(ByteSpan packet) {
    protocol::Key request{};
    std::copy_n(packet.begin() + 4, request.size(), request.begin());
    const protocol::Key peerRandom =
        protocol::DecryptKey(request, protocol::BootstrapKey(session_.Context().globalKey));
    // The login state stays; only the key of the following encrypted requests changes.
    session_.sessionKey = protocol::RandomKey();
    session_.keyExchanged = true;
    if (session_.Send(protocol::BuildGetSessionKeyAnswer(session_.sessionKey, peerRandom))) {
        session_.Log(kLogInfo, "GetSessionKey handled " + session_.FromPeer());
    }
}

void SessionHandler::HandleLogin(ByteSpan packet) {
    protocol::Bytes plaintext = session_.DecryptRequest(packet);
    const ScopedWipe wipe(plaintext);
    session_.userLoggedIn = false;
    session_.currentProject = nullptr;
    session_.currentUser = nullptr;
    const auto login = protocol::ParseLogin(plaintext);
    if (!login || !session_.Context().projects) {
        // Lengths beyond the payload: refused like wrong credentials.
        session_.LogPeerWarning("Login refused, the request cannot be read, " +
                                session_.FromPeer());
        return;
    }
    const LoginAccount account = LoginAccount::User(login->project, login->user);
    if (!loginGate_.Admit(account)) {
        return;
    }
    const UserLoginMatch match =
        MatchUserLogin(session_.Context(), login->project, login->user, login->password);
    const char* reason = match.reason;
    if (match.user != nullptr) {
        session_.currentProject = match.project;
        session_.currentUser = match.user;
        session_.userLoggedIn = true;
    }
    loginGate_.Settle(account, session_.userLoggedIn);
    if (!session_.userLoggedIn) {
        // The peer gets no answer; the administrator gets the line.
        session_.LogPeerWarning("Login refused for user '" + PrintableForLog(login->user) +
                                "' on project '" + PrintableForLog(login->project) + "' (" +
                                reason + ") " + session_.FromPeer());
        return;
    }
    session_.NoteLoggedIn();
    const std::string text = "User " + session_.currentUser->userName + " logged in on project " +
                             session_.currentProject->name + " " + session_.FromPeer();
    session_.WriteUserActivity(text);
    if (session_.Send(protocol::BuildStatusAnswer(Command::Login, Status::Done))) {
        session_.Log(kLogInfo, text);
    }
}

void SessionHandler::HandleLoginServerRemote(ByteSpan packet) {
    protocol::Bytes plaintext = session_.DecryptRequest(packet);
    const ScopedWipe wipe(plaintext);
    const auto login = protocol::ParseRemoteLogin(plaintext);
    if (!login || login->password.empty()) {
        session_.LogPeerWarning("Remote login refused, the request cannot be read, " +
                                session_.FromPeer());
        return;
    }
    if (!loginGate_.Admit(LoginAccount::Remote())) {
        return;
    }
    const bool matches = session_.Context().remoteAdministrationOn &&
                         MatchRemoteLogin(session_.Context(), login->password);
    loginGate_.Settle(LoginAccount::Remote(), matches);
    if (!matches) {
        session_.LogPeerWarning(std::string("Remote login refused (") +
                                (session_.Context().remoteAdministrationOn
                                     ? "wrong password"
                                     : "remote administration is off") +
                                ") " + session_.FromPeer());
        return;
    }
    session_.NoteLoggedIn();
    if (session_.Send(protocol::BuildStatusAnswer(Command::LoginServerRemote, Status::Done))) {
        session_.remoteLoggedIn = true;
        session_.Log(kLogInfo, "remote server logged in");
    }
}

void SessionHandler::HandleLogout(ByteSpan) {
    const std::string text = LogoutText(session_);
    session_.WriteUserActivity(text);
    if (session_.Send(protocol::BuildStatusAnswer(Command::Logout, Status::Echo))) {
        session_.Log(kLogInfo, text);
    }
    session_.sessionKey = protocol::RandomKey();
    session_.keyExchanged = false;  // the new key never travels
    FinishLogout(session_);
    transfers_.AfterLogout();
}

void SessionHandler::HandleScanResultChanged(ByteSpan) {
    const bool changed =
        session_.currentUser != nullptr && session_.currentUser->scanResultChanged.load();
    session_.Send(protocol::BuildStatusAnswer(Command::ScanResultChanged,
                                              changed ? Status::Yes : Status::No));
}

void SessionHandler::HandleTXFileClient2Server(ByteSpan packet) {
    if (packet[3] != 0) {
        transfers_.ReceiveBlock(packet);
        return;
    }
    Status answer = Status::Done;
    switch (transfers_.EndUpload()) {
        case TransferCommands::UploadKind::UserFile:
            // A file that could not be stored fails the peer's step, so it is sent again.
            answer = files_.FinishUserUpload() ? Status::Done : Status::Refused;
            break;
        case TransferCommands::UploadKind::ConfigFile:
            if (session_.remoteLoggedIn) {
                remote_.FinishConfigUpload();
                transfers_.DropUpload();
                return;  // answered there, before the core is told
            }
            break;
        case TransferCommands::UploadKind::None:
            break;
    }
    transfers_.DropUpload();
    session_.Send(protocol::BuildStatusAnswer(Command::TXFileClient2Server, answer));
}

void SessionHandler::EndOfConnection() {
    session_.ReportUnloggedWarnings();
    transfers_.EndOfConnection();
    if (session_.userLoggedIn) {
        if (session_.currentUser != nullptr && session_.currentProject != nullptr) {
            session_.WriteUserActivity("User " + session_.currentUser->userName +
                                       " logged out on project " + session_.currentProject->name +
                                       " " + session_.FromPeer());
        }
        session_.sessionKey = protocol::RandomKey();
        session_.ClearLogin();
    }
    // The log archive has one name for all connections; it is gone when any ends.
    const std::string logsArchive = ServerPaths{}.ServerLogsArchive();
    if (platform::fs::Exists(logsArchive)) {
        platform::fs::Delete(logsArchive);
    }
    WipeSecret(session_.sessionKey);
    session_.Detach();
}

}  // namespace quillbox::server
