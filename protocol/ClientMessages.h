// What the protocol engine tells the client's core, through ClientReporter. Each notice is
// posted; what it carries belongs to the receiver.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace quillbox::protocol {

// Which session of which project a notice comes from, as the client core numbered them when it
// made the session (numbers are never reused, so a notice of a replaced session is told apart).
struct SessionOrigin {
    std::uint64_t project = 0;
    std::uint64_t session = 0;
};

// The session closed its connection and asks to be replaced.
struct RenewSession {
    SessionOrigin from;
};
// The server took the new password of the session's project.
struct PasswordChanged {
    SessionOrigin from;
};
// "New / Updated files received" (not shown).
struct FilesReceived {
    std::string text;
};
// The text of an error balloon.
struct ErrorNotice {
    std::string text;
};

using ClientNotice = std::variant<RenewSession, PasswordChanged, FilesReceived, ErrorNotice>;

}  // namespace quillbox::protocol
