// The client core's own messages, beside those the protocol engine and the log manager post to
// it; counted from WM_APP like theirs. Posted, never sent.
#pragma once

#include <string>

#include "platform/MessageLoop.h"

namespace quillbox::client {

// wParam 1: ask "Do you really want to shutdown the client?" first; 0: shut down at once.
constexpr unsigned WM_CLIENT_SHUTDOWN = platform::WM_APP + 10020;
// wParam 1 when the cycle succeeded; posted by a worker at the end of every cycle.
constexpr unsigned WM_CYCLE_DONE = platform::WM_APP + 10021;
// The tray menu's ping, run on the core thread.
constexpr unsigned WM_CLIENT_PING = platform::WM_APP + 10022;
// Record: PasswordChangeRequest, the change-password dialog's result.
constexpr unsigned WM_CLIENT_PASSWORD_CHANGE = platform::WM_APP + 10023;

// "Synchronise now": every worker starts a cycle at once.
constexpr unsigned WM_CLIENT_SYNC_NOW = platform::WM_APP + 10024;
// wParam: the project's index; files changed in its root and have been quiet for a moment.
constexpr unsigned WM_PROJECT_CHANGED = platform::WM_APP + 10025;
// Record: ProgressNotice, the progress of a large transfer (ProjectActivity.h).
constexpr unsigned WM_CLIENT_PROGRESS = platform::WM_APP + 10026;
// SIGHUP: the configuration is read again and the projects start anew.
constexpr unsigned WM_CLIENT_RELOAD = platform::WM_APP + 10027;

// Record: std::string, the fingerprint a session pinned on first use.
constexpr unsigned WM_CLIENT_SERVER_PINNED = platform::WM_APP + 10028;

// Record: std::string, a project whose listing the server says changed (empty: every project,
// after a subscription that had been lost).
constexpr unsigned WM_PROJECT_NOTICE = platform::WM_APP + 10029;

struct PasswordChangeRequest {
    int projectIndex = 0;  // in list order
    std::string oldPassword;
    std::string newPassword;
};

}  // namespace quillbox::client
