// Message numbers of the server core's queue (the main dialog's messages).
#pragma once

#include "common/log/LogEntry.h"
#include "platform/MessageLoop.h"

namespace quillbox::server {

using platform::WM_APP;

constexpr unsigned WM_NEW_CONNECTION = WM_APP + 1055;  // record: unique_ptr<ServerConnection>
constexpr unsigned WM_CONNECTION_CLOSED = WM_APP + 10003;
constexpr unsigned WM_CONNECTION_TERMINATED = WM_APP + 10004;
constexpr unsigned WM_PROJECT_CHANGED = WM_APP + 10006;  // wParam: ServerProject*
constexpr unsigned WM_SET_REMOTE_PASSWORD = WM_APP + 10007;
constexpr unsigned WM_SET_USER_PASSWORD = WM_APP + 10008;
constexpr unsigned WM_CONFIG_FILE_RECEIVED = WM_APP + 10010;
// Our own, for the program's front ends: restart the core, or stop it and end the loop.
constexpr unsigned WM_CORE_RESTART = WM_APP + 10100;
constexpr unsigned WM_CORE_SHUTDOWN = WM_APP + 10101;

constexpr unsigned kTickTimerId = 1;
constexpr int kTickIntervalMs = 1000;

}  // namespace quillbox::server
