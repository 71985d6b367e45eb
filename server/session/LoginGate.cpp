#include "server/session/LoginGate.h"

#include "server/session/Session.h"

namespace quillbox::server {

bool LoginGate::Admit(const LoginAccount& account) {
    const int limit = session_.Context().loginFailuresPerConnection;
    if (limit > 0 && unsuccessful_ >= limit) {
        return false;  // closed already; the rest of its last read is not served
    }
    LoginThrottle* throttle = session_.Context().loginThrottle.get();
    if (throttle == nullptr) {
        return true;
    }
    const Admission admission = throttle->BeforeLogin(session_.PeerAddress(), account);
    if (admission.verdict == Admission::Verdict::Refuse) {
        CountUnsuccessful();
        return false;
    }
    if (admission.waitMs > 0) {
        const auto& pause = session_.Context().pauseForLogin;
        if (!pause || !pause(admission.waitMs)) {
            throttle->Abandon(session_.PeerAddress(), account, admission);
            return false;
        }
        if (!throttle->StillAdmitted(session_.PeerAddress())) {
            CountUnsuccessful();
            return false;
        }
    }
    return true;
}

void LoginGate::Settle(const LoginAccount& account, bool ok) {
    if (LoginThrottle* throttle = session_.Context().loginThrottle.get()) {
        throttle->AfterLogin(session_.PeerAddress(), account, ok);
    }
    if (ok) {
        unsuccessful_ = 0;
    } else {
        CountUnsuccessful();
    }
}

void LoginGate::CountUnsuccessful() {
    const int limit = session_.Context().loginFailuresPerConnection;
    if (limit > 0 && ++unsuccessful_ >= limit) {
        session_.Log(kLogInfo, "connection closed after " + std::to_string(unsuccessful_) +
                                   " unsuccessful log-ins " + session_.FromPeer());
        session_.CloseConnection();
    }
}

}  // namespace quillbox::server
