#include "server/manage/ServerReload.h"

#include "platform/PidFile.h"

namespace quillbox::server {

ReloadResult RequestServerReload(const std::string& pidFile) {
    ReloadResult r;
    r.pid = platform::PidFileHolder(pidFile);
    if (r.pid == 0) {
        r.outcome = ReloadOutcome::NotRunning;
        r.text =
            "No server is running in this working folder; the change applies at its next "
            "start.";
    } else if (platform::SendHangup(r.pid)) {
        r.outcome = ReloadOutcome::Signalled;
        r.text = "Asked the running server (pid " + std::to_string(r.pid) +
                 ") to read its configuration again; its connections are closed and served anew.";
    } else {
        r.outcome = ReloadOutcome::SignalFailed;
        r.text = "The server (pid " + std::to_string(r.pid) +
                 ") could not be signalled: run this as its user, or send it SIGHUP (systemctl "
                 "reload quillbox-server); until then it keeps the old configuration.";
    }
    return r;
}

}  // namespace quillbox::server
