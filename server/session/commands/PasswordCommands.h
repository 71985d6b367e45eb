// The password changes of the remote tool and of a logged-in user: the old password is checked
// here, the new one is handed to the core, which stores its new form. A user changes only his
// own password, in the project he is logged in to. Used only by the connection's thread.
#pragma once

#include <string>

#include "protocol/wire/Packet.h"
#include "protocol/wire/Payloads.h"

namespace quillbox::server {

class Session;
class ServerUser;

// For every transport: whether the old remote password is the server's, and the hand-over of a
// new one (remote tool's or a user's) to the core with its Warning line.
bool RemotePasswordMatches(const Session& session, const std::string& oldPassword);
void RequestRemotePasswordChange(const Session& session, const std::string& newPassword);
void RequestUserPasswordChange(const Session& session, ServerUser* user, const std::string& project,
                               const std::string& userName, const std::string& newPassword);

class PasswordCommands {
  public:
    explicit PasswordCommands(Session& session) : session_(session) {}
    PasswordCommands(const PasswordCommands&) = delete;
    PasswordCommands& operator=(const PasswordCommands&) = delete;

    void HandleChangeServerRemotePassword(protocol::ByteSpan packet);
    void HandleChangeUserPassword(protocol::ByteSpan packet);

    // What a user's change request comes to, decided before anything is answered.
    enum class UserChange { Allowed, Malformed, NotThisLogin, WrongOldPassword };

  private:
    UserChange JudgeUserChange(
        const protocol::ParseResult<protocol::UserPasswordChangePayload>& request) const;
    // The logged-in user's old password was wrong: a guess like a failed log-in, and counted
    // where failed log-ins are.
    void OnWrongOldPassword();

    Session& session_;
};

}  // namespace quillbox::server
