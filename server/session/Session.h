// The state that one connection's commands share: the connection, the slot's context, who is
// logged in and the session key. Used only by its connection thread, through the SessionHandler
// and the command classes it owns.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/wire/Packet.h"
#include "server/session/SessionContext.h"

namespace quillbox::server {

class ServerConnection;
struct ServerProject;
class ServerUser;

class Session {
  public:
    // The connection (which must outlive its use) and the slot's copies.
    void Attach(ServerConnection& connection, SessionContext context);
    void Detach();

    bool Send(const protocol::Bytes& answer);
    void Log(std::int32_t level, const std::string& text) const;
    // A Warning about what the peer sent (a corrupt or unknown request): only the first few of
    // a connection are logged, so that a stream of garbage cannot fill the logbook, and while
    // nobody is logged in on it only within the limit all such connections share.
    void LogPeerWarning(const std::string& text);
    // At the end of the connection: one line that says how many peer warnings were not logged
    // (within the shared limit too, while nobody is logged in).
    void ReportUnloggedWarnings();
    void WriteUserActivity(const std::string& text) const;
    std::string FromPeer() const;  // "from IP %s at Port %d"
    const std::string& PeerAddress() const { return peerAddress_; }
    // Ends the connection from the server's side (the thread sees the peer gone).
    void CloseConnection();
    // The plaintext of a request's encrypted payload, zero padding included.
    protocol::Bytes DecryptRequest(protocol::ByteSpan packet) const;
    void ClearLogin();
    // A user or the remote tool has logged in: the slot's login limit no longer applies.
    void NoteLoggedIn() const;

    const SessionContext& Context() const { return context_; }

    ServerProject* currentProject = nullptr;
    ServerUser* currentUser = nullptr;
    bool userLoggedIn = false;
    bool remoteLoggedIn = false;
    protocol::Key sessionKey{};  // 16 zero bytes until GetSessionKey
    // A GetSessionKey has given the connection a key that only a holder of the global key can
    // know; log-ins wait for it (Logout draws a key that never travels and clears it).
    bool keyExchanged = false;

    static constexpr int kLoggedPeerWarnings = 5;

  private:
    // Whether a line that stands for this many peer warnings may be written now.
    bool AdmitPeerWarningLine(std::int64_t warnings) const;

    ServerConnection* connection_ = nullptr;
    SessionContext context_;
    std::string peerAddress_;
    int peerPort_ = 0;
    int peerWarnings_ = 0;  // of this connection, logged or not
};

}  // namespace quillbox::server
