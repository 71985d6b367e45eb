// SUBSCRIBE: each of its log-ins is checked exactly as LOGIN checks one, behind the same
// throttle; the connection then goes to the event loop with the accepted ones.
#include "common/crypto/SecretWipe.h"
#include "common/text/Text.h"
#include "protocol/own/Payload.h"
#include "server/model/ServerProject.h"
#include "server/model/ServerUser.h"
#include "server/session/LoginPasswords.h"
#include "server/session/own/OwnSessionHandler.h"
#include "server/session/own/SameSecret.h"

namespace quillbox::server {

namespace own = protocol::own;
using own::ResultCode;

namespace {

constexpr std::uint16_t kMostSubscribedLogins = 64;

struct SubscribeEntry {
    std::string project, user, password;
    ~SubscribeEntry() { WipeSecret(password); }
};

}  // namespace

OwnSessionHandler::Next OwnSessionHandler::HandleSubscribe(const own::FrameHeader& header) {
    if ((features_ & own::kFeatureNotices) == 0) {
        return ProtocolError("SUBSCRIBE without the notices feature");
    }
    own::PayloadReader reader(frames_->Payload());
    const std::string clientName = reader.Str();
    std::string globalKey = reader.Str();
    const ScopedWipe wipeKey(globalKey);
    const std::uint16_t count = reader.U16();
    std::vector<SubscribeEntry> entries(reader.Ok() && count <= kMostSubscribedLogins ? count : 0);
    for (SubscribeEntry& entry : entries) {
        entry.project = reader.Str();
        entry.user = reader.Str();
        entry.password = reader.Str();
    }
    if (!reader.Complete() || count == 0 || count > kMostSubscribedLogins) {
        return ProtocolError("SUBSCRIBE cannot be read");
    }
    session_.ClearLogin();
    subscribed_.clear();
    const bool keyRight = SameSecret(globalKey, session_.Context().globalKey);
    ResultCode refusal = ResultCode::Ok;
    for (const SubscribeEntry& entry : entries) {
        const LoginAccount account = LoginAccount::User(entry.project, entry.user);
        if (!loginGate_.Admit(account)) {
            refusal = ResultCode::Throttled;
            break;
        }
        const char* reason = nullptr;
        UserLoginMatch check;
        if (!keyRight) {
            reason = "wrong global key";
        } else {
            check = MatchUserLogin(session_.Context(), entry.project, entry.user, entry.password);
            if (check.user == nullptr) {
                reason = check.reason;
            }
        }
        loginGate_.Settle(account, reason == nullptr);
        if (reason != nullptr) {
            session_.LogPeerWarning(
                "Subscription refused for user '" + PrintableForLog(entry.user) + "' on project '" +
                PrintableForLog(entry.project) + "' (" + reason + ") " + session_.FromPeer());
            if (refusal == ResultCode::Ok) {
                refusal = ResultCode::LoginRefused;
            }
            continue;
        }
        subscribed_.push_back({check.project->name, check.user->userName});
    }
    if (subscribed_.empty()) {
        return refusal == ResultCode::Throttled
                   ? Answer(header.requestId, ResultCode::Throttled,
                            "too many failed log-ins from this address; try again in a few minutes")
                   : Answer(header.requestId, ResultCode::LoginRefused, own::kLoginRefusedText);
    }
    session_.NoteLoggedIn();
    for (const SubscribedLogin& login : subscribed_) {
        session_.Log(kLogInfo, "User " + login.user + " subscribed to project " + login.project +
                                   " (" + PrintableForLog(clientName) + ") " + session_.FromPeer());
    }
    // OK whenever one was accepted: the peer learns of the refused ones at their cycles.
    const std::size_t refused = entries.size() - subscribed_.size();
    const std::string message =
        refused == 0 ? "" : std::to_string(refused) + " of the log-ins were refused";
    return Answer(header.requestId, ResultCode::Ok, message) == Next::Continue ? Next::HandOver
                                                                               : Next::Close;
}

}  // namespace quillbox::server
