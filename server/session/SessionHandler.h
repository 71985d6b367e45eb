// The protocol state of one connection and the dispatch of its requests to the commands: the
// session establishment here, the file, password, transfer and remote-administration commands in
// classes of their own (commands/). Used only by its connection thread. Bytes are collected
// until a packet is complete, so a request split over several reads is served and several
// requests in one read are all served.
#pragma once

#include <cstdint>
#include <vector>

#include "protocol/wire/Packet.h"
#include "server/session/LoginGate.h"
#include "server/session/Session.h"
#include "server/session/SessionContext.h"
#include "server/session/commands/FileCommands.h"
#include "server/session/commands/PasswordCommands.h"
#include "server/session/commands/RemoteCommands.h"
#include "server/session/commands/TransferCommands.h"

namespace quillbox::server {

class ServerConnection;

class SessionHandler {
  public:
    SessionHandler() = default;
    SessionHandler(const SessionHandler&) = delete;
    SessionHandler& operator=(const SessionHandler&) = delete;

    // The connection (which must outlive the handler's use of it) and the slot's copies.
    void Attach(ServerConnection& connection, SessionContext context);
    // Bytes of one read; every packet completed by them is handled in order.
    void Dispatch(protocol::ByteSpan bytes);
    // Once, when the connection ends or the thread is told to stop. The connection is not used.
    void EndOfConnection();

    bool UserLoggedIn() const { return session_.userLoggedIn; }
    bool RemoteLoggedIn() const { return session_.remoteLoggedIn; }

    // Which requests a command needs met, and its length rule; a request that fails either is
    // dropped without answer and without log line, except a log-in before the key exchange,
    // which gets a Warning.
    enum class Requirement { Nothing, SessionKey, UserLoggedIn, RemoteLoggedIn, UserOrServerLogs };
    enum class LengthRule { Echo, Exactly16, NotZero, Zero, Any };
    using Handler = void (*)(SessionHandler& handler, protocol::ByteSpan packet);
    struct CommandEntry {
        std::uint8_t id;
        Requirement requirement;
        LengthRule lengthRule;
        Handler handler;  // nullptr: dropped like a request that is not allowed
    };

  private:
    // The one table that says which command needs which login.
    static const CommandEntry* FindCommand(std::uint8_t id);
    void DispatchPacket(protocol::ByteSpan packet);

    void HandlePing(protocol::ByteSpan packet);
    void HandleGetSessionKey(protocol::ByteSpan packet);
    void HandleLogin(protocol::ByteSpan packet);
    void HandleLogout(protocol::ByteSpan packet);
    void HandleLoginServerRemote(protocol::ByteSpan packet);
    void HandleScanResultChanged(protocol::ByteSpan packet);
    // Blocks of an upload, and its end, which finishes what its prepare command started.
    void HandleTXFileClient2Server(protocol::ByteSpan packet);

    Session session_;
    TransferCommands transfers_{session_};
    FileCommands files_{session_, transfers_};
    PasswordCommands passwords_{session_};
    RemoteCommands remote_{session_, transfers_};
    LoginGate loginGate_{session_};

    std::vector<std::uint8_t> pending_;  // bytes of a packet not yet complete
};

}  // namespace quillbox::server
