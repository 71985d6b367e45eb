#include "server/session/Session.h"

#include <cstdio>

#include "platform/Clock.h"

#include "server/session/ServerConnection.h"

namespace quillbox::server {

void Session::Attach(ServerConnection& connection, SessionContext context) {
    connection_ = &connection;
    context_ = std::move(context);
    // Kept, so the log-out line at the end of the connection can name the peer after the socket
    // is gone.
    peerAddress_ = connection.PeerAddress();
    peerPort_ = connection.PeerPort();
}

bool Session::Send(const protocol::Bytes& answer) {
    return connection_ != nullptr && !answer.empty() && connection_->Send(answer);
}

void Session::CloseConnection() {
    if (connection_ != nullptr) {
        connection_->Close();
    }
}

void Session::Log(std::int32_t level, const std::string& text) const {
    context_.log.Log(level, text);
}

bool Session::AdmitPeerWarningLine(std::int64_t warnings) const {
    return userLoggedIn || remoteLoggedIn || !context_.anonymousWarnings ||
           context_.anonymousWarnings->Admit(warnings);
}

void Session::LogPeerWarning(const std::string& text) {
    if (++peerWarnings_ <= kLoggedPeerWarnings && AdmitPeerWarningLine(1)) {
        Log(kLogWarning, text);
    }
}

void Session::ReportUnloggedWarnings() {
    const int unlogged = peerWarnings_ - kLoggedPeerWarnings;
    if (unlogged > 0 && AdmitPeerWarningLine(unlogged)) {
        Log(kLogWarning, "network handling: " + std::to_string(unlogged) +
                             " more warnings not logged for the connection " + FromPeer());
    }
    peerWarnings_ = 0;
}

void Session::WriteUserActivity(const std::string& text) const {
    if (context_.logUserActivity && context_.userActivity) {
        context_.userActivity->Write(text);
    }
}

std::string Session::FromPeer() const {
    return "from IP " + peerAddress_ + " at Port " + std::to_string(peerPort_);
}

protocol::Bytes Session::DecryptRequest(protocol::ByteSpan packet) const {
    return protocol::DecryptPayload(protocol::PayloadOf(packet), sessionKey);
}

void Session::NoteLoggedIn() const {
    if (context_.loggedInMark != nullptr) {
        context_.loggedInMark->store(true);
    }
    if (context_.loggedInUsers && currentUser != nullptr && currentProject != nullptr) {
        const platform::LocalTime t = platform::NowLocal();
        char since[32];
        std::snprintf(since, sizeof since, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                      t.hour, t.minute, t.second);
        context_.loggedInUsers->Add(
            this, {currentUser->userName, currentProject->name, peerAddress_, since});
    }
}

void Session::Detach() {
    if (context_.loggedInUsers) {
        context_.loggedInUsers->Remove(this);
    }
    connection_ = nullptr;
}

void Session::ClearLogin() {
    if (context_.loggedInUsers) {
        context_.loggedInUsers->Remove(this);
    }
    currentProject = nullptr;
    currentUser = nullptr;
    userLoggedIn = false;
    remoteLoggedIn = false;
}

}  // namespace quillbox::server
