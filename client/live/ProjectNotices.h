// The client's subscription to its server's change notices, made from its configuration: each
// notice becomes a ServerChanged (the project's name) for the core, a new subscription after a
// lost one a ServerChanged with an empty name (every project). Made on the core thread.
#pragma once

#include <memory>

#include "client/ClientConfiguration.h"
#include "client/ClientCoreMessages.h"
#include "client/live/ServerSubscription.h"
#include "platform/MessageLoop.h"

namespace quillbox::client {

// None where the server is reached over the old wire (it sends no notices) or ChangeNotices is
// off. The projects of
// config must outlive the subscription (their passwords are read at each subscription).
std::unique_ptr<ServerSubscription> MakeProjectNotices(const ClientConfiguration& config,
                                                       std::shared_ptr<protocol::ServerPin> pin,
                                                       LogTarget log,
                                                       platform::MessageTarget<ServerChanged> core);

}  // namespace quillbox::client
