// A no-change synchronisation cycle of a project of 100,000 files in 5,000 folders: the local
// scan next to find over the same tree, the reading of the four results, the decision, the
// carrying out (every file's lock test), and - when the server program is built and serves
// files - the whole cycle against it with no exchange pause, next to rsync -an --delete between
// the same two trees. Goals: scan within 2x find; decision under a tenth of the scan; the whole
// cycle within 3x rsync; peak resident memory under 150 MiB. Run by hand; figures are printed,
// nothing is asserted.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "client/ClientFolders.h"
#include "client/ClientProject.h"
#include "client/ProjectWorker.h"
#include "client/scan/LocalScan.h"
#include "client/scan/ScanResultIndex.h"
#include "client/sync/LocalSteps.h"
#include "client/sync/SyncDecision.h"
#include "client/sync/SyncExecutor.h"
#include "platform/Path.h"
#include "protocol/ClientReporter.h"
#include "protocol/ClientSession.h"
#include "support/Loopback.h"
#include "support/TempDir.h"
#include "xmlconfig/XmlConfigDocument.h"

#ifdef QB_SERVER_BINARY
#include "e2e/ServerProcess.h"
#include "support/ServerConfigXml.h"
#endif

namespace {

using namespace quillbox;
using namespace quillbox::client;
using Clock = std::chrono::steady_clock;

// 50 + 50 * 99 = 5,000 folders of 20 files; the command line may ask for a smaller tree.
int kTopFolders = 50;
int kSubFolders = 99;
int kFilesPerFolder = 20;

double Seconds(const std::function<void()>& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Best of three, so that a cold cache does not decide.
double Best(const std::function<void()>& f) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        best = std::min(best, Seconds(f));
    }
    return best;
}

long PeakRssKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

void BuildTree(const std::string& root) {
    auto fill = [](const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        for (int f = 0; f < kFilesPerFolder; ++f) {
            std::ofstream(folder / ("document_" + std::to_string(f) + ".txt")) << "x";
        }
    };
    for (int t = 0; t < kTopFolders; ++t) {
        const std::filesystem::path top =
            std::filesystem::path(root) / ("Area" + std::to_string(t));
        fill(top);
        for (int s = 1; s < kSubFolders + 1; ++s) {
            fill(top / ("Section" + std::to_string(s)));
        }
    }
}

class NoRemote : public SyncRemote {
  public:
    bool DownloadFile(const std::string&, const std::string&, std::uint64_t) override {
        ++calls;
        return true;
    }
    bool UploadFile(const std::string&, const std::string&, std::uint64_t, std::int64_t) override {
        ++calls;
        return true;
    }
    bool DeleteServerFile(const std::string&, const std::string&) override {
        ++calls;
        return true;
    }
    int calls = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4) {
        kTopFolders = std::atoi(argv[1]);
        kSubFolders = std::atoi(argv[2]);
        kFilesPerFolder = std::atoi(argv[3]);
    }
    quillbox::test::TempDir dir;
    const std::string root = dir / "client-root";
    const std::string serverRoot = dir / "server-work/Rootfolder/P";
    std::filesystem::create_directories(dir / "Config");
    std::filesystem::create_directories(dir / "Temp");
    std::printf("building %d files in %d folders ...\n",
                kTopFolders * (kSubFolders + 1) * kFilesPerFolder, kTopFolders * (kSubFolders + 1));
    BuildTree(root);
    std::filesystem::create_directories(serverRoot);
    const std::string copy = "cp -a '" + root + "/.' '" + serverRoot + "/'";
    if (std::system(copy.c_str()) != 0) {
        std::printf("cannot copy the tree\n");
        return 1;
    }

    const std::string find = "find '" + root + "' -printf '%s %T@ %p\\n' > /dev/null";
    const double findSeconds = Best([&] { (void)std::system(find.c_str()); });

    ClientFolders folders;
    folders.config = dir / "Config";
    folders.temp = dir / "Temp";
    ClientProject project("pw");
    project.projectName = "P";
    project.rootPath = root;
    project.userName = "u";
    project.clientName = "bench";
    std::atomic<bool> shutdown{false};
    LocalScan scan(project, folders, LogTarget(), shutdown);
    const double scanSeconds = Best([&] { scan.Run(); });

    // S and S' as the server would give them: the same files, writable.
    const std::string localPath = platform::ToNativePath(folders.LocalResultPath("P"));
    const std::string serverPath = platform::ToNativePath(folders.ServerResultPath("P"));
    {
        std::ifstream in(localPath);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        std::string out;
        out.reserve(text.size() * 5 / 4);
        const std::string closeHigh = "</TimeHigh>";
        std::size_t pos = 0;
        for (std::size_t at; (at = text.find(closeHigh, pos)) != std::string::npos;) {
            at += closeHigh.size();
            out.append(text, pos, at - pos);
            out += "\n            <Write>true</Write>";
            pos = at;
        }
        out.append(text, pos);
        std::ofstream(serverPath) << out;
        std::ofstream(serverPath + ".old") << out;
        std::filesystem::copy_file(localPath, localPath + ".old",
                                   std::filesystem::copy_options::overwrite_existing);
    }

    double loadSeconds = 0, decideSeconds = 0, carrySeconds = 0;
    std::size_t changes = 0;
    int remoteCalls = 0;
    {  // freed before the whole cycle, which reads its own
        ScanResultIndex s, c, sb, cb;
        loadSeconds = Seconds([&] {
            s.Load(serverPath);
            c.Load(localPath);
            sb.Load(serverPath + ".old");
            cb.Load(localPath + ".old");
        });
        SyncPlan plan;
        LazyScanResult before(&sb), clientBefore(&cb);
        decideSeconds = Best([&] {
            plan = DecideSync(
                {s, c, &before, &clientBefore, project.folderFilters, project.fileFilters});
        });
        for (const auto* phase : {&plan.serverFiles, &plan.clientFiles}) {
            for (const SyncAction& a : *phase) {
                changes += a.step != SyncStep::FolderDone;
            }
        }
        NoRemote remote;
        LocalSteps steps(root, "P", LogTarget());
        SyncExecutor executor(remote, steps, LogTarget(), shutdown);
        carrySeconds = Seconds([&] { executor.Run(plan); });
        remoteCalls = remote.calls;
    }
    std::printf("find over the tree:           %8.3f s\n", findSeconds);
    std::printf("local scan:                   %8.3f s  (%.2fx find; goal 2x)\n", scanSeconds,
                scanSeconds / findSeconds);
    std::printf("reading the four results:     %8.3f s\n", loadSeconds);
    std::printf("decision:                     %8.3f s  (%.3f of the scan; goal 0.1)\n",
                decideSeconds, decideSeconds / scanSeconds);
    std::printf("carrying out (lock tests):    %8.3f s  (%zu changes, %d remote calls)\n",
                carrySeconds, changes, remoteCalls);
    std::printf("peak RSS so far:              %8ld KiB\n", PeakRssKiB());

    const bool haveRsync = std::system("command -v rsync > /dev/null 2>&1") == 0;
    double rsyncSeconds = 0;
    if (haveRsync) {
        const std::string rsync =
            "rsync -an --delete '" + serverRoot + "/' '" + root + "/' > /dev/null";
        rsyncSeconds = Best([&] { (void)std::system(rsync.c_str()); });
        std::printf("rsync -an --delete:           %8.3f s\n", rsyncSeconds);
    } else {
        std::printf("rsync -an --delete:           (rsync not installed)\n");
    }

#ifdef QB_SERVER_BINARY
    const int port = quillbox::test::FreePort();
    const std::string serverWork = dir / "server-work";
    std::filesystem::create_directories(serverWork + "/Config");
    std::ofstream(serverWork + "/Config/QuillboxServer.xml") << quillbox::test::ServerConfigXml(
        "<GlobalKey>bench</GlobalKey><LogLevel>Error</LogLevel><TCPIPListenPort>" +
            std::to_string(port) +
            "</TCPIPListenPort><ScanIntervallProjects>60</ScanIntervallProjects>",
        quillbox::test::ProjectXml(1, "P", "u", "pw"));
    quillbox::test::ServerProcess server;
    server.Start(QB_SERVER_BINARY, {"--headless", "--workdir", serverWork},
                 dir / "server-stderr.txt");
    // The server's first scan of the project writes the user's result.
    const std::string served = serverWork + "/Config/Scanresult_P_u.xml";
    for (int i = 0; i < 1200 && !std::filesystem::exists(served); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    platform::MessageLoop<protocol::ClientNotice> core;
    SyncLock lock;
    auto makeSession = [&] {
        protocol::ClientSessionSettings ss;
        ss.serverAddress = "127.0.0.1";
        ss.serverPort = port;
        ss.globalKey = "bench";
        ss.localRoot = root;
        ss.tempFolder = folders.temp;
        ss.exchangePauseMs = 0;
        ss.shuttingDown = &shutdown;
        auto session = std::make_shared<protocol::ClientSession>(
            ss, std::make_unique<protocol::ClientReporter>(LogTarget(), core.Target()));
        session->CreateConnection();
        return session;
    };
    ProjectWorkerSettings ws;
    ws.folders = folders;
    ProjectWorker worker(&project, LogTarget(), lock, shutdown, ws);
    project.SetSession(makeSession());
    bool first = worker.RunCycle();  // gives the ".old" files a no-change cycle needs
    // From here the peak is the cycle's own (writing 5 to clear_refs resets VmHWM).
    std::ofstream("/proc/self/clear_refs") << "5";
    project.SetSession(makeSession());
    bool second = false;
    const double cycleSeconds = Seconds([&] { second = worker.RunCycle(); });
    if (first && second) {
        std::printf("whole cycle, real server:     %8.3f s", cycleSeconds);
        if (haveRsync) {
            std::printf("  (%.2fx rsync; goal 3x)", cycleSeconds / rsyncSeconds);
        }
        std::printf("\n");
        std::printf("peak RSS of the whole cycle:  %8ld KiB (goal 153600)\n", PeakRssKiB());
    } else {
        std::printf("whole cycle, real server:     (the server did not complete a cycle: %s)\n",
                    first ? "second failed" : "first failed");
        std::ifstream err(dir / "server-stderr.txt");
        std::string line;
        while (std::getline(err, line)) {
            std::printf("  server: %s\n", line.c_str());
        }
    }
    server.Signal(SIGTERM);
    server.Wait();
#else
    std::printf("whole cycle, real server:     (server program not built)\n");
#endif
    return 0;
}
