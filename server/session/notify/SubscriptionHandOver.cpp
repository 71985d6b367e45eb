#include "server/session/notify/SubscriptionHandOver.h"

#include "server/session/Session.h"
#include "server/session/notify/SubscriptionHub.h"

namespace quillbox::server {

bool HandOverSubscription(ServerConnection& connection,
                          std::unique_ptr<HandOverTransport>& transport,
                          std::unique_ptr<protocol::own::TlsConnection>& tls,
                          std::vector<SubscribedLogin> logins, Session& session) {
    const std::shared_ptr<SubscriptionHub>& hub = session.Context().subscriptions;
    if (!hub || !transport || !tls) {
        return false;
    }
    std::optional<platform::TcpSocket> socket = connection.TakeSocket();
    if (!socket) {
        return false;
    }
    transport->TakeOver(std::move(*socket));
    auto subscription = std::make_unique<Subscription>();
    subscription->transport = std::move(transport);
    subscription->tls = std::move(tls);
    subscription->logins = std::move(logins);
    subscription->peer = connection.PeerAddress() + ":" + std::to_string(connection.PeerPort());
    if (hub->Adopt(subscription)) {
        return true;
    }
    transport = std::move(subscription->transport);
    tls = std::move(subscription->tls);
    return false;
}

}  // namespace quillbox::server
