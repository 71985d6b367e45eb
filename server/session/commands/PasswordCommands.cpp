#include "server/session/commands/PasswordCommands.h"

#include "common/crypto/SecretWipe.h"
#include "common/text/Text.h"
#include "protocol/wire/Payloads.h"
#include "server/session/LoginPasswords.h"
#include "server/session/LoginThrottle.h"
#include "server/session/PasswordChangeRecords.h"
#include "server/session/Session.h"
#include "server/session/SessionNotices.h"

namespace quillbox::server {

using protocol::ByteSpan;
using protocol::Command;
using protocol::Status;

bool RemotePasswordMatches(const Session& session, const std::string& oldPassword) {
    return !oldPassword.empty() &&
           CheckPassword(session.Context(), session.Context().remotePasswordHash, oldPassword)
               .matches;
}

void RequestRemotePasswordChange(const Session& session, const std::string& newPassword) {
    session.Context().owner.Post(RemotePasswordRecord{newPassword});
    session.Log(kLogWarning, "server remote tool changed password");
}

void RequestUserPasswordChange(const Session& session, ServerUser* user, const std::string& project,
                               const std::string& userName, const std::string& newPassword) {
    session.Context().owner.Post(
        UserPasswordRecord{newPassword, session.Context().projects, user, project, userName});
    session.Log(kLogWarning, "Project " + project + ", User " + userName + " changed password");
}

void PasswordCommands::HandleChangeServerRemotePassword(ByteSpan packet) {
    protocol::Bytes plaintext = session_.DecryptRequest(packet);
    const ScopedWipe wipe(plaintext);
    const auto request = protocol::ParseRemotePasswordChange(plaintext);
    // A malformed request is refused like a wrong password.
    const bool match = request && !request->newPassword.empty() &&
                       RemotePasswordMatches(session_, request->oldPassword);
    if (!match) {
        if (session_.Send(protocol::BuildStatusAnswer(Command::ChangeServerRemotePassword,
                                                      Status::Refused))) {
            session_.Log(kLogError, "server remote tool chang password failed");
        }
        return;
    }
    if (session_.Send(
            protocol::BuildStatusAnswer(Command::ChangeServerRemotePassword, Status::Done))) {
        RequestRemotePasswordChange(session_, request->newPassword);
    }
}

PasswordCommands::UserChange PasswordCommands::JudgeUserChange(
    const protocol::ParseResult<protocol::UserPasswordChangePayload>& request) const {
    if (!request || request->oldPassword.empty() || request->newPassword.empty() ||
        request->user.empty() || request->project.empty()) {
        return UserChange::Malformed;
    }
    // Only the login of this connection: another user's password, in this project or another,
    // is neither tried nor changed, so the answer tells nothing about it.
    const ServerProject* project = session_.currentProject;
    const ServerUser* user = session_.currentUser;
    if (project == nullptr || user == nullptr || project->name != request->project ||
        user->userName != request->user) {
        return UserChange::NotThisLogin;
    }
    return CheckPassword(session_.Context(), user->PasswordHash(), request->oldPassword).matches
               ? UserChange::Allowed
               : UserChange::WrongOldPassword;
}

void PasswordCommands::OnWrongOldPassword() {
    if (LoginThrottle* throttle = session_.Context().loginThrottle.get()) {
        throttle->AfterLogin(
            session_.PeerAddress(),
            LoginAccount::User(session_.currentProject->name, session_.currentUser->userName),
            false);
    }
}

void PasswordCommands::HandleChangeUserPassword(ByteSpan packet) {
    protocol::Bytes plaintext = session_.DecryptRequest(packet);
    const ScopedWipe wipe(plaintext);
    const auto request = protocol::ParseUserPasswordChange(plaintext);
    const UserChange verdict = JudgeUserChange(request);
    if (verdict == UserChange::WrongOldPassword) {
        OnWrongOldPassword();
    }
    if (verdict != UserChange::Allowed) {
        if (session_.Send(
                protocol::BuildStatusAnswer(Command::ChangeUserPassword, Status::Refused))) {
            session_.Log(kLogError, verdict == UserChange::NotThisLogin
                                        ? "change of password refused: user '" +
                                              PrintableForLog(request->user) + "' of project '" +
                                              PrintableForLog(request->project) +
                                              "' is not the user logged in on the connection"
                                    : verdict == UserChange::WrongOldPassword
                                        ? "change of password refused for user '" +
                                              PrintableForLog(request->user) + "' of project '" +
                                              PrintableForLog(request->project) +
                                              "': the old password is wrong"
                                        : std::string("change of password refused: the request "
                                                      "cannot be read or lacks a field"));
        }
        return;
    }
    if (session_.Send(protocol::BuildStatusAnswer(Command::ChangeUserPassword, Status::Done))) {
        RequestUserPasswordChange(session_, session_.currentUser, request->project, request->user,
                                  request->newPassword);
    }
}

}  // namespace quillbox::server
