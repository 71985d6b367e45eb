// QuillboxServer: the server program. Until the tray dialog exists only the headless mode runs:
// the core on a thread of its own, the main thread waiting for signals.
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "common/StderrLogDisplay.h"
#include "platform/Process.h"
#include "platform/Signals.h"
#include "server/ServerCore.h"
#include "server/ServerMessages.h"

namespace {

constexpr const char* kUsage =
    "Usage: QuillboxServer [--headless] [--workdir DIR]\n"
    "  --headless     run without GUI; log lines also go to stderr;\n"
    "                 SIGTERM/SIGINT stop the server, SIGHUP restarts it\n"
    "  --workdir DIR  work in DIR instead of the program's folder\n"
    "  --help         show this text\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace quillbox;
    bool headless = false;
    std::string workdir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--headless") {
            headless = true;
        } else if (arg == "--workdir" && i + 1 < argc) {
            workdir = argv[++i];
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (!headless) {
        std::fputs("QuillboxServer: only --headless is available in this build\n", stderr);
        return 2;
    }
    if (workdir.empty()) {
        workdir = platform::ExecutableFolder();
    }
    if (!platform::ChangeDirectory(workdir)) {
        std::fprintf(stderr, "QuillboxServer: cannot change to the working folder %s\n",
                     workdir.c_str());
        return 2;
    }

    // Before any thread starts, so that every thread leaves the signals to the waiter.
    platform::SignalWaiter signals;
    StderrLogDisplay display;
    server::ServerCoreOptions options;
    options.logDisplay = &display;
    server::ServerCore core(options);
    std::thread coreThread([&core] { core.Run(); });
    for (;;) {
        const platform::ProcessSignal sig = signals.Wait();
        if (sig == platform::ProcessSignal::Hangup) {
            core.Target().Post(server::WM_CORE_RESTART);
            continue;
        }
        core.Target().Post(server::WM_CORE_SHUTDOWN);
        break;
    }
    coreThread.join();
    return 0;
}
