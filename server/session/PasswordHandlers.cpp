// The SessionHandler's password changes: the old password is checked here, the new one is
// handed to the core, which hashes and stores it.
#include "common/crypto/Credentials.h"
#include "protocol/wire/Payloads.h"
#include "server/model/ServerMessages.h"
#include "server/session/PasswordChangeRecords.h"
#include "server/session/SessionHandler.h"

namespace quillbox::server {

using protocol::ByteSpan;
using protocol::Command;
using protocol::Status;

void SessionHandler::HandleChangeServerRemotePassword(ByteSpan packet) {
    const protocol::Bytes plaintext =
        protocol::DecryptPayload(protocol::PayloadOf(packet), sessionKey_);
    const auto request = protocol::ParseRemotePasswordChange(plaintext);
    // A malformed request is refused like a wrong password.
    const bool match = request && !request->oldPassword.empty() && !request->newPassword.empty() &&
                       HashPassword(request->oldPassword) == context_.remotePasswordHash;
    if (!match) {
        if (Send(protocol::BuildStatusAnswer(Command::ChangeServerRemotePassword,
                                             Status::Refused))) {
            Log(kLogError, "server remote tool chang password failed");
        }
        return;
    }
    if (Send(protocol::BuildStatusAnswer(Command::ChangeServerRemotePassword, Status::Done))) {
        context_.owner.PostRecord(WM_SET_REMOTE_PASSWORD,
                                  RemotePasswordRecord{request->newPassword});
        Log(kLogWarning, "server remote tool changed password");
    }
}

void SessionHandler::HandleChangeUserPassword(ByteSpan packet) {
    const protocol::Bytes plaintext =
        protocol::DecryptPayload(protocol::PayloadOf(packet), sessionKey_);
    const auto request = protocol::ParseUserPasswordChange(plaintext);
    ServerUser* match = nullptr;
    if (request && !request->oldPassword.empty() && !request->newPassword.empty() &&
        !request->user.empty() && !request->project.empty() && context_.projects) {
        const std::string hash = HashPassword(request->oldPassword);
        for (const auto& project : *context_.projects) {
            if (project->name != request->project) {
                continue;
            }
            for (const auto& user : project->users) {
                if (user->userName == request->user && user->PasswordHash() == hash) {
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
        if (Send(protocol::BuildStatusAnswer(Command::ChangeUserPassword, Status::Refused))) {
            Log(kLogError, "change of password failed, could not find project/user");
        }
        return;
    }
    if (Send(protocol::BuildStatusAnswer(Command::ChangeUserPassword, Status::Done))) {
        context_.owner.PostRecord(WM_SET_USER_PASSWORD,
                                  UserPasswordRecord{request->newPassword, context_.projects, match,
                                                     request->project, request->user});
        Log(kLogWarning,
            "Project " + request->project + ", User " + request->user + " changed password");
    }
}

}  // namespace quillbox::server
