// The password changes of the remote tool and of a logged-in user: the old password is checked
// here, the new one is handed to the core, which stores its new form. Used only by the
// connection's thread.
#pragma once

#include "protocol/wire/Packet.h"

namespace quillbox::server {

class Session;

class PasswordCommands {
  public:
    explicit PasswordCommands(Session& session) : session_(session) {}
    PasswordCommands(const PasswordCommands&) = delete;
    PasswordCommands& operator=(const PasswordCommands&) = delete;

    void HandleChangeServerRemotePassword(protocol::ByteSpan packet);
    void HandleChangeUserPassword(protocol::ByteSpan packet);

  private:
    Session& session_;
};

}  // namespace quillbox::server
