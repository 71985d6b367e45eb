// Asking the server that runs in a working folder to read its configuration again: the server
// holds "QuillboxServer.pid" there while it runs, and SIGHUP makes it restart its core. Any
// thread; the caller's working directory is the working folder.
#pragma once

#include <string>

#include "server/model/ServerPaths.h"

namespace quillbox::server {

enum class ReloadOutcome { Signalled, NotRunning, SignalFailed };

struct ReloadResult {
    ReloadOutcome outcome = ReloadOutcome::NotRunning;
    int pid = 0;
    std::string text;  // one line for the administrator
};

ReloadResult RequestServerReload(const std::string& pidFile = ServerPaths{}.PidFile());

}  // namespace quillbox::server
