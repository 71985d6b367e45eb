// What the server core's queue carries: the log manager's start, the tick, the listener's new
// connections, the connections' notices and the front ends' two commands.
#pragma once

#include <variant>

#include "common/log/LogEntry.h"
#include "server/session/Listener.h"
#include "server/session/SessionNotices.h"

namespace quillbox::server {

// The one-second tick: time-outs, intervals and daily work.
struct CoreTick {};
constexpr int kTickIntervalMs = 1000;

// From the program's front ends: restart the core, or stop it and end the loop.
struct RestartCore {};
struct ShutdownCore {};

using ServerCoreMessage =
    std::variant<LogReady, CoreTick, NewConnection, SessionNotice, RestartCore, ShutdownCore>;

}  // namespace quillbox::server
