#include "server/session/LoginPasswords.h"

#include "server/model/ServerProject.h"
#include "server/session/PasswordChangeRecords.h"
#include "server/session/PasswordCheckGate.h"
#include "server/session/SessionNotices.h"

namespace quillbox::server {
namespace {

// The old form digests the password only up to a zero byte: its new form would differ from
// what matched.
bool CanTakeNewForm(const std::string& password) {
    return password.find('\0') == std::string::npos;
}

}  // namespace

PasswordVerdict CheckPassword(const SessionContext& context, std::string_view stored,
                              std::string_view password) {
    return context.passwordChecks ? context.passwordChecks->Verify(stored, password)
                                  : VerifyPassword(stored, password);
}

UserLoginMatch MatchUserLogin(const SessionContext& context, const std::string& project,
                              const std::string& user, const std::string& password) {
    UserLoginMatch match;
    bool checked = false;
    if (context.projects) {
        for (const auto& p : *context.projects) {
            if (p->name != project) {
                continue;
            }
            match.reason = checked ? match.reason : "no such user";
            for (const auto& u : p->users) {
                if (u->userName != user) {
                    continue;
                }
                match.reason = "wrong password";
                checked = true;
                const std::string stored = u->PasswordHash();
                const PasswordVerdict verdict = CheckPassword(context, stored, password);
                if (!verdict.matches) {
                    continue;
                }
                if (verdict.oldForm && CanTakeNewForm(password)) {
                    context.owner.Post(UserPasswordRecord{password, context.projects, u.get(),
                                                          p->name, u->userName, stored});
                }
                match.project = p.get();
                match.user = u.get();
                return match;
            }
        }
    }
    if (!checked) {
        if (context.passwordChecks) {
            context.passwordChecks->Spend();
        } else {
            SpendPasswordCheck();
        }
    }
    return match;
}

bool MatchRemoteLogin(const SessionContext& context, const std::string& password) {
    const std::string& stored = context.remotePasswordHash;
    const PasswordVerdict verdict = CheckPassword(context, stored, password);
    if (verdict.matches && verdict.oldForm && CanTakeNewForm(password)) {
        context.owner.Post(RemotePasswordRecord{password, stored});
    }
    return verdict.matches;
}

}  // namespace quillbox::server
