// What the client core's queue carries: the log manager's start, the minute timer, the protocol
// engine's notices, the workers' and watchers' news and the front ends' commands. Posted, never
// sent; the core owns each message once it is taken.
#pragma once

#include <string>
#include <variant>

#include "client/ProjectActivity.h"
#include "common/log/LogEntry.h"
#include "protocol/ClientMessages.h"

namespace quillbox::client {

// The 60-second timer.
struct ClientMinute {};
// ask: "Do you really want to shutdown the client?" first; otherwise shut down at once.
struct ShutdownClient {
    bool ask = false;
};
// Posted by a worker at the end of every cycle.
struct CycleDone {
    bool success = false;
};
// The tray menu's ping, run on the core thread.
struct PingServer {};
// The change-password dialog's result.
struct PasswordChangeRequest {
    int projectIndex = 0;  // in list order
    std::string oldPassword;
    std::string newPassword;
};
// "Synchronise now": every worker starts a cycle at once.
struct SynchroniseAll {};
// Files changed in the project's root and have been quiet for a moment.
struct ProjectFilesChanged {
    int index = 0;  // in list order
};
// SIGHUP: the configuration is read again and the projects start anew.
struct ReloadClient {};
// The server says a project's listing changed (empty: every project, after a subscription that
// had been lost).
struct ServerChanged {
    std::string project;
};
// The window resumed the project: it synchronises now.
struct ProjectResumed {
    int index = 0;  // in list order
};
// A session pinned the server on first use.
struct ServerPinned {
    std::string fingerprint;
};

using ClientCoreMessage =
    std::variant<LogReady, ClientMinute, protocol::ClientNotice, CycleDone, SynchroniseAll,
                 ProjectFilesChanged, ServerChanged, ProjectResumed, ProgressNotice, ShutdownClient,
                 PingServer, ReloadClient, ServerPinned, PasswordChangeRequest>;

}  // namespace quillbox::client
