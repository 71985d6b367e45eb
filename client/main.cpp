// QuillboxClient: the client program. The tray dialog (GUI builds; loaded from the front-end
// module beside the program only then, so that no other mode maps Qt), or headless: the core on
// a thread of its own, the main thread waiting for signals (or, with --once, for the core to
// finish its one round). --status prints what the projects of a client are doing.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "client/ClientConfigurationCheck.h"
#include "client/ClientCore.h"
#include "client/ClientCoreMessages.h"
#include "client/ClientOptions.h"
#include "client/ClientView.h"
#include "client/status/PauseState.h"
#include "client/status/StatusReport.h"
#include "client/versions/VersionsCommand.h"
#include "common/log/StderrConsole.h"
#include "common/log/StderrLogDisplay.h"
#include "common/program/FrontEndModule.h"
#include "platform/CoreDumps.h"
#include "platform/Memory.h"
#include "platform/Path.h"
#include "platform/PidFile.h"
#include "platform/Process.h"
#include "platform/Signals.h"
#ifdef QB_GUI_MODULE
#include "client/gui/ClientGui.h"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: QuillboxClient [--headless] [--once [--dry-run] [--allow-deletions]] [--workdir DIR]\n"
    "       QuillboxClient --status [--workdir DIR]\n"
    "       QuillboxClient --pause PROJECT|all | --resume PROJECT|all [--workdir DIR]\n"
    "       QuillboxClient --versions PATH | --restore PATH [--at TIME] [--workdir DIR]\n"
    "       QuillboxClient --check-config [--workdir DIR]\n"
    "  --headless     run without GUI; log lines that pass LogLevel and balloons go to stderr;\n"
    "                 SIGTERM/SIGINT shut the client down, SIGUSR1 synchronises every\n"
    "                 project now, SIGHUP reads the configuration again\n"
    "  --once         (with --headless) synchronise every project once, then shut down;\n"
    "                 exit 0 when every cycle succeeded, 1 when one failed, 2 when nothing\n"
    "                 could start\n"
    "  --dry-run      (with --headless --once) print what the next cycle of every project\n"
    "                 does, one line a file (download, upload, delete here, delete on\n"
    "                 server, skip and why), and change nothing on either side\n"
    "  --allow-deletions  (with --headless --once) carry out plans that delete more than\n"
    "                 MaxDeletionsPerCycle allows\n"
    "  --status       print what each project of the client in DIR is doing and how its last\n"
    "                 cycle went (the client may be running or stopped)\n"
    "  --pause PROJECT|all  the project (or every project) makes no cycle until it is resumed\n"
    "                 (a cycle under way ends first); the pause survives a restart\n"
    "  --resume PROJECT|all  the project synchronises again from its next cycle on\n"
    "  --versions PATH  list what the synchronisation kept of the local file PATH (replaced by\n"
    "                 the server's content or deleted because the server's side did)\n"
    "  --restore PATH put the newest kept version of PATH back (or the one kept at TIME, as\n"
    "                 --versions prints it, e.g. 2026-12-24_21-50); it is sent at the next cycle\n"
    "  --check-config report every problem of DIR/Config/QuillboxClient.xml with its line;\n"
    "                 exit 0 when there is none, 1 otherwise\n"
    "  --workdir DIR  work in DIR instead of the program's folder\n"
    "  --version      show the version\n"
    "  --help         show this text\n";

}  // namespace

int main(int argc, char** argv) {
    // Keys and passwords pass through this process: no core file may keep them.
    quillbox::platform::DisableCoreDumps();
    quillbox::platform::ShareAllocatorArenas();
    using namespace quillbox;
    client::ClientOptions o;
    if (const auto code = client::ParseClientOptions(argc, argv, {"QuillboxClient", kUsage}, o)) {
        return *code;
    }
    if (!o.versionsOf.empty() || !o.restore.empty()) {
        // PATH is the user's, relative to where the command was given.
        const std::string given = o.versionsOf.empty() ? o.restore : o.versionsOf;
        client::VersionsRequest request{platform::AbsoluteFrom(platform::CurrentDirectory(), given),
                                        o.at};
        if (!EnterWorkingFolder("QuillboxClient", o.workdir)) {
            return 2;
        }
        return o.versionsOf.empty()
                   ? client::RestoreVersion(request, client::ClientFolders{}, std::cout, std::cerr)
                   : client::ListVersions(request, client::ClientFolders{}, std::cout, std::cerr);
    }
    if (o.status) {
        if (!EnterWorkingFolder("QuillboxClient", o.workdir)) {
            return 2;
        }
        std::string report;
        const int code = client::StatusReport(client::ClientFolders{}, report);
        std::fputs(report.c_str(), code == 0 ? stdout : stderr);
        return code;
    }
    if (!o.pause.empty() || !o.resume.empty()) {
        if (!o.pause.empty() && !o.resume.empty()) {
            std::fputs("QuillboxClient: --pause and --resume go one at a time\n", stderr);
            return 2;
        }
        if (!EnterWorkingFolder("QuillboxClient", o.workdir)) {
            return 2;
        }
        std::string report;
        const bool pause = !o.pause.empty();
        const int code =
            client::ChangePause(client::ClientFolders{}, pause ? o.pause : o.resume, pause, report);
        std::fputs(report.c_str(), code == 0 ? stdout : stderr);
        return code;
    }
    if (o.checkConfig) {
        if (!EnterWorkingFolder("QuillboxClient", o.workdir)) {
            return 2;
        }
        const std::string file = platform::CurrentDirectory() + "/Config/QuillboxClient.xml";
        const ConfigurationProblems problems =
            client::CheckClientConfiguration(client::ClientFolders{}.ConfigFile());
        std::fputs(problems.Empty() ? (file + ": no problems found\n").c_str()
                                    : problems.Report(file).c_str(),
                   stdout);
        return problems.Empty() ? 0 : 1;
    }
    if (!o.headless && o.once) {
        std::fputs("QuillboxClient: --once runs only with --headless\n", stderr);
        return 2;
    }
    if ((o.dryRun || o.allowDeletions) && !(o.headless && o.once)) {
        std::fputs(o.dryRun
                       ? "QuillboxClient: --dry-run runs only with --headless --once\n"
                       : "QuillboxClient: --allow-deletions runs only with --headless --once\n",
                   stderr);
        return 2;
    }
    if (!EnterWorkingFolder("QuillboxClient", o.workdir)) {
        return 2;
    }
    // Two clients on one folder would rotate the same scan results and take each other's
    // files for deletions.
    platform::PidFile pidFile;
    if (!HoldPidFile(pidFile, client::ClientFolders{}.PidFile(), "QuillboxClient", "client")) {
        return 2;
    }
    if (!o.headless) {
#ifdef QB_GUI_MODULE
        return RunFrontEnd({"QuillboxClient", QB_GUI_MODULE, client::kClientGuiEntry}, argc, argv);
#else
        std::fputs("QuillboxClient: only --headless is available in this build\n", stderr);
        return 2;
#endif
    }
    const bool once = o.once;
    // Without its configuration a headless client would serve nobody while looking alive.
    if (const auto reason = client::UnreadableClientConfiguration(
            client::ClientFolders{}.ConfigFile(),
            platform::AbsoluteFrom(platform::CurrentDirectory(),
                                   client::ClientFolders{}.ConfigFile()))) {
        std::fprintf(stderr, "QuillboxClient: cannot start: %s\n", reason->c_str());
        return 2;
    }

    // Before any thread starts, so that every thread leaves the signals to the waiter. A --once
    // round keeps the default signal handling: Ctrl-C ends it at once.
    std::unique_ptr<platform::SignalWaiter> signals;
    if (!once) {
        signals = std::make_unique<platform::SignalWaiter>(true);
    }
    StderrConsole console(platform::StandardErrorIsTerminal(), platform::StandardErrorColumns());
    StderrLogDisplay display(&console);
    client::StderrClientView view(&console);
    client::ClientCoreOptions options;
    options.logDisplay = &display;
    options.view = &view;
    options.once = once;
    options.dryRun = o.dryRun;
    options.allowDeletions = o.allowDeletions;
    // The plans of a preview are its output; the log lines stay on stderr.
    options.printPlan = [](const std::string& text) {
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    };
    client::ClientCore core(options);
    std::thread coreThread([&core] { core.Run(); });
    if (!once) {
        for (platform::ProcessSignal sig = signals->Wait();
             sig == platform::ProcessSignal::User1 || sig == platform::ProcessSignal::Hangup;
             sig = signals->Wait()) {
            if (sig == platform::ProcessSignal::Hangup) {
                core.Target().Post(client::ReloadClient{});
            } else {
                core.Target().Post(client::SynchroniseAll{});
            }
        }
        core.Target().Post(client::ShutdownClient{});
    }
    coreThread.join();
    return once ? core.ExitCode() : 0;
}
