// QuillboxServer: the server program. The tray dialog (GUI builds; loaded from the front-end
// module beside the program only then, so that no other mode maps Qt), or headless: the core on
// a thread of its own, the main thread waiting for signals.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "common/log/StderrLogDisplay.h"
#include "common/program/FrontEndModule.h"
#include "common/program/ProgramStart.h"
#include "platform/CoreDumps.h"
#include "platform/Memory.h"
#include "platform/PidFile.h"
#include "platform/Process.h"
#include "platform/Signals.h"
#include "server/core/ServerCore.h"
#include "server/core/ServerCoreMessages.h"
#include "server/manage/AdminCommandLine.h"
#include "server/model/ServerConfigurationCheck.h"
#include "server/model/ServerPaths.h"
#ifdef QB_GUI_MODULE
#include "server/gui/ServerGui.h"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: QuillboxServer [--headless] [--workdir DIR]\n"
    "       QuillboxServer --check-config [--workdir DIR]\n"
    "       QuillboxServer admin [--workdir DIR] COMMAND ...   (see admin --help)\n"
    "  --headless     run without GUI; log lines also go to stderr; SIGTERM/SIGINT stop the\n"
    "                 server, SIGHUP reads the configuration again (a file that cannot be\n"
    "                 read leaves the running one); an unreadable configuration or a port\n"
    "                 it cannot listen on ends it at the start with exit code 1\n"
    "  --workdir DIR  work in DIR instead of the program's folder\n"
    "  --check-config report every problem of DIR/Config/QuillboxServer.xml with its line;\n"
    "                 exit 0 when there is none, 1 otherwise\n"
    "  --version      show the version\n"
    "  --help         show this text\n";

}  // namespace

int main(int argc, char** argv) {
    // Keys and passwords pass through this process: no core file may keep them.
    quillbox::platform::DisableCoreDumps();
    quillbox::platform::ShareAllocatorArenas();
    using namespace quillbox;
    if (argc > 1 && std::strcmp(argv[1], "admin") == 0) {
        const std::vector<std::string> args(argv + 2, argv + argc);
        const server::AdminEnvironment environment{
            platform::CurrentDirectory(), platform::ExecutableFolder(), nullptr,
            server::InstalledDefaultFilesFolders(platform::ExecutableFolder())};
        return server::RunAdminCommandLine(args, environment, std::cin, std::cout, std::cerr);
    }
    ProgramOptions o;
    if (const auto code = ParseProgramOptions(argc, argv, {"QuillboxServer", kUsage}, o)) {
        return *code;
    }
    if (!EnterWorkingFolder("QuillboxServer", o.workdir)) {
        return 2;
    }
    const std::string configFile = platform::CurrentDirectory() + "/Config/QuillboxServer.xml";
    if (o.checkConfig) {
        const ConfigurationProblems problems =
            server::CheckServerConfiguration(server::ServerPaths{}.ConfigFile());
        std::fputs(problems.Empty() ? (configFile + ": no problems found\n").c_str()
                                    : problems.Report(configFile).c_str(),
                   stdout);
        return problems.Empty() ? 0 : 1;
    }
    // A server without a readable configuration would serve nothing while looking alive.
    if (const auto reason =
            server::UnreadableServerConfiguration(server::ServerPaths{}.ConfigFile(), configFile);
        o.headless && reason) {
        std::fprintf(stderr, "QuillboxServer: cannot start: %s\n", reason->c_str());
        return 1;
    }
    // Held while the server runs, so that the administration commands can ask it to reload.
    platform::PidFile pidFile;
    if (!HoldPidFile(pidFile, server::ServerPaths{}.PidFile(), "QuillboxServer", "server")) {
        return 1;
    }

    if (!o.headless) {
#ifdef QB_GUI_MODULE
        return RunFrontEnd({"QuillboxServer", QB_GUI_MODULE, server::kServerGuiEntry}, argc, argv);
#else
        std::fputs("QuillboxServer: only --headless is available in this build\n", stderr);
        return 2;
#endif
    }

    // Before any thread starts, so that every thread leaves the signals to the waiter.
    platform::SignalWaiter signals;
    StderrLogDisplay display;
    server::ServerCoreOptions options;
    options.logDisplay = &display;
    options.showListenFailure = false;
    server::ServerCore core(options);
    // A server that cannot listen serves nobody: it ends instead of looking alive.
    core.Start();
    if (const auto& failure = core.ListenFailureOfStart()) {
        const std::string text = failure->Text();
        core.Stop();
        std::fprintf(stderr, "QuillboxServer: %s\n", text.c_str());
        return 1;
    }
    std::thread coreThread([&core] { core.Run(); });
    for (;;) {
        const platform::ProcessSignal sig = signals.Wait();
        if (sig == platform::ProcessSignal::Hangup) {
            core.Target().Post(server::RestartCore{});
            continue;
        }
        core.Target().Post(server::ShutdownCore{});
        break;
    }
    coreThread.join();
    return 0;
}
