// One own-protocol connection handed over to the SubscriptionHub after its SUBSCRIBE: the TLS
// state, its byte stream and the log-ins it was accepted for. Built on the slot's thread, then
// owned by the hub's thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "protocol/own/TlsConnection.h"
#include "server/session/notify/HandOverTransport.h"

namespace quillbox::server {

struct SubscribedLogin {
    std::string project;
    std::string user;
};

struct Subscription {
    std::unique_ptr<HandOverTransport> transport;  // taken over: owns the socket
    std::unique_ptr<protocol::own::TlsConnection> tls;
    std::vector<SubscribedLogin> logins;
    std::string peer;  // "address:port", for log lines
};

}  // namespace quillbox::server
