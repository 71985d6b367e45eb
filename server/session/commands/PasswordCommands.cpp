#include "server/session/commands/PasswordCommands.h"

#include "common/crypto/SecretWipe.h"
#include "protocol/wire/Payloads.h"
#include "server/model/ServerMessages.h"
#include "server/session/LoginPasswords.h"
#include "server/session/PasswordChangeRecords.h"
#include "server/session/Session.h"

namespace quillbox::server {

using protocol::ByteSpan;
using protocol::Command;
using protocol::Status;

void PasswordCommands::HandleChangeServerRemotePassword(ByteSpan packet) {
    protocol::Bytes plaintext = session_.DecryptRequest(packet);
    const ScopedWipe wipe(plaintext);
    const auto request = protocol::ParseRemotePasswordChange(plaintext);
    // A malformed request is refused like a wrong password.
    const bool match = request && !request->oldPassword.empty() && !request->newPassword.empty() &&
                       CheckPassword(session_.Context(), session_.Context().remotePasswordHash,
                                     request->oldPassword)
                           .matches;
    if (!match) {
        if (session_.Send(protocol::BuildStatusAnswer(Command::ChangeServerRemotePassword,
                                                      Status::Refused))) {
            session_.Log(kLogError, "server remote tool chang password failed");
        }
        return;
    }
    if (session_.Send(
            protocol::BuildStatusAnswer(Command::ChangeServerRemotePassword, Status::Done))) {
        session_.Context().owner.PostRecord(WM_SET_REMOTE_PASSWORD,
                                            RemotePasswordRecord{request->newPassword});
        session_.Log(kLogWarning, "server remote tool changed password");
    }
}

void PasswordCommands::HandleChangeUserPassword(ByteSpan packet) {
    protocol::Bytes plaintext = session_.DecryptRequest(packet);
    const ScopedWipe wipe(plaintext);
    const auto request = protocol::ParseUserPasswordChange(plaintext);
    ServerUser* match = nullptr;
    if (request && !request->oldPassword.empty() && !request->newPassword.empty() &&
        !request->user.empty() && !request->project.empty() && session_.Context().projects) {
        for (const auto& project : *session_.Context().projects) {
            if (project->name != request->project) {
                continue;
            }
            for (const auto& user : project->users) {
                if (user->userName == request->user &&
                    CheckPassword(session_.Context(), user->PasswordHash(), request->oldPassword)
                        .matches) {
                    match = user.get();
                    break;
                }
            }
            if (match != nullptr) {
                break;
            }
        }
    }
    if (match == nullptr) {
        if (session_.Send(
                protocol::BuildStatusAnswer(Command::ChangeUserPassword, Status::Refused))) {
            session_.Log(kLogError, "change of password failed, could not find project/user");
        }
        return;
    }
    if (session_.Send(protocol::BuildStatusAnswer(Command::ChangeUserPassword, Status::Done))) {
        session_.Context().owner.PostRecord(
            WM_SET_USER_PASSWORD,
            UserPasswordRecord{request->newPassword, session_.Context().projects, match,
                               request->project, request->user});
        session_.Log(kLogWarning, "Project " + request->project + ", User " + request->user +
                                      " changed password");
    }
}

}  // namespace quillbox::server
