// One connection's way through the login throttle: before a log-in is evaluated it waits for
// its turn (or is refused), after it the outcome is counted, and a connection with too many
// unsuccessful tries is closed. Owned by the connection's SessionHandler, used by its thread.
#pragma once

#include "server/session/LoginThrottle.h"

namespace quillbox::server {

class Session;

class LoginGate {
  public:
    explicit LoginGate(Session& session) : session_(session) {}

    // Waits for the try's turn; false when it is not to be evaluated (refused in silence, or the
    // server stops or the connection ends meanwhile).
    bool Admit(const LoginAccount& account);
    // After an admitted try was evaluated.
    void Settle(const LoginAccount& account, bool ok);

  private:
    void CountUnsuccessful();

    Session& session_;
    int unsuccessful_ = 0;  // tries on this connection that were refused or failed
};

}  // namespace quillbox::server
