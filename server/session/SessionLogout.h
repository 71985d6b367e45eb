// The log-out of a user or the remote tool, for every transport: its text (for the
// user-activity log and the logbook) and what follows the answer. Connection thread only.
#pragma once

#include <string>

namespace quillbox::server {

class Session;

// "User u logged out on project p from IP ..." or the remote tool's line; empty when nobody is
// logged in.
std::string LogoutText(const Session& session);
// After the answer: a project whose files changed gets scanned (a notice to the core), and the
// connection is logged in no longer.
void FinishLogout(Session& session);

}  // namespace quillbox::server
