// The step from a slot's own-protocol connection to the event loop: the socket leaves the
// slot's connection and, with the TLS state and the accepted log-ins, goes to the hub of the
// session's context. Called on the slot's thread.
#pragma once

#include <memory>
#include <vector>

#include "protocol/own/TlsConnection.h"
#include "server/session/notify/HandOverTransport.h"
#include "server/session/notify/Subscription.h"

namespace quillbox::server {

class Session;

// True when the hub took the connection (transport and tls are then empty); otherwise both stay
// with the caller, which ends the connection as usual.
bool HandOverSubscription(ServerConnection& connection,
                          std::unique_ptr<HandOverTransport>& transport,
                          std::unique_ptr<protocol::own::TlsConnection>& tls,
                          std::vector<SubscribedLogin> logins, Session& session);

}  // namespace quillbox::server
