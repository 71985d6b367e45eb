// The password checks of the log-ins and password changes, on the connection's thread. A
// password that matched an old stored form is handed to the core, which stores its new form
// the way it stores a changed password (a UserPasswordRecord or RemotePasswordRecord), unless
// the stored form changed meanwhile.
#pragma once

#include <string>
#include <string_view>

#include "common/crypto/StoredPassword.h"
#include "server/session/SessionContext.h"

namespace quillbox::server {

struct ServerProject;
class ServerUser;

// Through the context's gate when it has one.
PasswordVerdict CheckPassword(const SessionContext& context, std::string_view stored,
                              std::string_view password);

struct UserLoginMatch {
    ServerProject* project = nullptr;  // both set when the password matched
    ServerUser* user = nullptr;
    const char* reason = "no such project";  // why not, for the log
};

// The first user of that name, in the first project of that name that holds one, whose
// password matches (a name given twice is checked once per entry). An unknown name costs as
// long as a wrong password.
UserLoginMatch MatchUserLogin(const SessionContext& context, const std::string& project,
                              const std::string& user, const std::string& password);

// The remote-administration password; whether remote administration is on is not asked here.
bool MatchRemoteLogin(const SessionContext& context, const std::string& password);

}  // namespace quillbox::server
