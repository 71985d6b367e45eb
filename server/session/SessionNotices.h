// What a connection's thread tells the server core: posted through SessionContext::owner, handled
// on the core thread, which owns each notice from then on.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "server/session/PasswordChangeRecords.h"

namespace quillbox::server {

// The connection of this run ended (closed by its peer or ended by the core).
struct ConnectionEnded {
    std::uintptr_t run = 0;  // SessionContext::run
};

// A logged-in user changed files of the project: it is scanned again.
struct ProjectChanged {
    std::string projectName;
};

// An XML file the remote tool uploaded, in Temp.
struct ConfigFileReceived {
    std::string path;
};

using SessionNotice = std::variant<ConnectionEnded, ProjectChanged, RemotePasswordRecord,
                                   UserPasswordRecord, ConfigFileReceived>;

}  // namespace quillbox::server
