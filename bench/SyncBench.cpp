// Whole processes side by side on loopback: `QuillboxClient --headless --once` against a running
// `QuillboxServer`, next to `rsync -a` through an rsync daemon, on the same trees in the same run:
// a first download, a first upload, 100 changed files and a cycle with no change, for trees of
// 10k, 20k, 50k and 100k files (about 10 KB each, a third of them random bytes) by default. Peak
// resident memory is the kernel's high-water mark of each process (VmHWM: the client's and
// rsync's from wait4 as they end, the server's from /proc while it runs). Prints the figures and
// the ratios against the goals; asserts nothing. Run by hand:
//   SyncBench [--files N[,N...]] [--pause MS] [--connections N] [--first]
// --pause sets ExchangePauseMs and --connections TransferConnections in the client's
// configuration (default: the program's default); --first runs the first download and the
// first upload only.
// For profiling, QB_BENCH_CLIENT_WRAPPER and QB_BENCH_SERVER_WRAPPER put a command before the
// programs (for example "perf record -g -o /tmp/client-%n.data"; %n counts the runs).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchOptions.h"
#include "BenchProcess.h"
#include "BenchServerFolder.h"
#include "common/crypto/Credentials.h"
#include "platform/FileSystem.h"
#include "platform/Tcp.h"
#include "support/Loopback.h"
#include "support/TempDir.h"

#if defined(QB_SERVER_BINARY) && defined(QB_CLIENT_BINARY)

namespace {

namespace fs = std::filesystem;
using quillbox::bench::Accepts;
using quillbox::bench::Process;
using quillbox::bench::Run;
using quillbox::bench::RunProgram;
using quillbox::bench::Wrapped;
using Clock = std::chrono::steady_clock;
using quillbox::platform::FileTime;

constexpr const char* kKey = "sync-bench-key";
constexpr FileTime kT0 = 133'000'000'000'000'000ULL;  // 2022
constexpr FileTime kHour = 36'000'000'000ULL;
constexpr int kFilesPerFolder = 90;
constexpr int kChanged = 100;

// The high-water mark starts again from the current resident size, so that the next PeakKiB is
// the peak of what follows (one phase).
void ResetPeak(pid_t pid) {
    std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
}
// VmHWM of /proc/PID/status in KiB.
long PeakKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

// The tree of n files: folders of 90 files in groups of ten; sizes from about 100 bytes to
// 100 KB (about 10 KB on average); two in three files text, the others random bytes.
std::uint64_t MakeTree(const std::string& root, int n, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::lognormal_distribution<double> size(8.4, 1.1);
    std::uint64_t total = 0;
    std::string content;
    for (int i = 0; i < n; ++i) {
        const int folder = i / kFilesPerFolder;
        const fs::path dir = fs::path(root) / ("area" + std::to_string(folder / 10)) /
                             ("part" + std::to_string(folder % 10));
        if (i % kFilesPerFolder == 0) {
            fs::create_directories(dir);
        }
        const std::size_t bytes = static_cast<std::size_t>(std::clamp(size(rng), 100.0, 100'000.0));
        content.resize(bytes);
        if (i % 3 == 2) {
            for (char& c : content) {
                c = static_cast<char>(rng());
            }
        } else {
            const std::uint64_t word = rng();
            for (std::size_t k = 0; k < bytes; ++k) {
                content[k] = "line of a report with numbers 0123456789 and words\n"
                    [(k + (word >> (k % 48))) % 51];
            }
        }
        const std::string path = (dir / ("file" + std::to_string(i) + ".txt")).string();
        std::ofstream(path, std::ios::binary)
            .write(content.data(), static_cast<std::streamsize>(bytes));
        quillbox::platform::fs::SetLastWriteTime(path, kT0 + static_cast<FileTime>(i));
        total += bytes;
    }
    return total;
}

// The same 100 files of a tree get new content and a later time.
void ChangeFiles(const std::string& root, int n) {
    for (int k = 0; k < kChanged; ++k) {
        const int i = static_cast<int>((static_cast<long>(k) * n) / kChanged);
        const int folder = i / kFilesPerFolder;
        const fs::path path = fs::path(root) / ("area" + std::to_string(folder / 10)) /
                              ("part" + std::to_string(folder % 10)) /
                              ("file" + std::to_string(i) + ".txt");
        std::ofstream(path, std::ios::binary | std::ios::app) << "changed " << k << "\n";
        quillbox::platform::fs::SetLastWriteTime(path.string(), kT0 + kHour + k);
    }
}

struct ClientSettings {
    std::optional<int> pauseMs;
    std::optional<int> connections;
};

std::string ClientConfig(int port, const std::string& root, const ClientSettings& settings) {
    std::string pause;
    if (settings.pauseMs) {
        pause = "<ExchangePauseMs>" + std::to_string(*settings.pauseMs) + "</ExchangePauseMs>";
    }
    if (settings.connections) {
        pause += "<TransferConnections>" + std::to_string(*settings.connections) +
                 "</TransferConnections>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuillboxClient_Config><General>"
           "<ClientName>bench</ClientName><GlobalKey>" +
           std::string(kKey) + "</GlobalKey><LogLevel>Error</LogLevel><ServerListenPort>" +
           std::to_string(port) + "</ServerListenPort><ServerAddress>127.0.0.1</ServerAddress>" +
           pause + "</General><Project1><Projectname>P</Projectname><Rootpath>" + root +
           "</Rootpath><Username>u</Username><Userpassword>" +
           quillbox::EncryptClientPassword("pw") +
           "</Userpassword></Project1>"
           "</QuillboxClient_Config>\n";
}

// A server working folder whose project root is root; the server is started on port.
class Server {
  public:
    Server(const std::string& work, int port) : work_(work), port_(port) {
        quillbox::bench::WriteServerFolder(work, port, kKey);
    }
    std::string Root() const { return work_ + "/Rootfolder/P"; }
    // Starts and waits until the first scan has written the user's result.
    bool Start() {
        if (!process_.Start(Wrapped("QB_BENCH_SERVER_WRAPPER",
                                    {QB_SERVER_BINARY, "--headless", "--workdir", work_}),
                            work_ + "/stderr.txt") ||
            !quillbox::test::WaitUntilServing(port_, 2000)) {
            return false;
        }
        const std::string result = work_ + "/Config/Scanresult_P_u.xml";
        for (int i = 0; i < 6000 && !fs::exists(result); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return fs::exists(result);
    }
    // The time of the user's result, before a cycle that will make the server scan again.
    fs::file_time_type ResultTime() const {
        return fs::last_write_time(work_ + "/Config/Scanresult_P_u.xml");
    }
    // Waits for the rescan that a log-out after changes asks for: the result's time moves on.
    void WaitForRescan(fs::file_time_type before) {
        const std::string result = work_ + "/Config/Scanresult_P_u.xml";
        for (int i = 0; i < 6000 && fs::last_write_time(result) == before; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    long PeakKiB() const { return ::PeakKiB(process_.Pid()); }
    // The peak since the last one asked for (or since the start).
    long PhasePeakKiB() const {
        const long peak = ::PeakKiB(process_.Pid());
        ResetPeak(process_.Pid());
        return peak;
    }
    void Stop() { process_.Stop(); }

  private:
    std::string work_;
    int port_;
    Process process_;
};

struct Client {
    std::string work, root;
    Client(const std::string& w, int port, const ClientSettings& settings)
        : work(w), root(w + "/root") {
        fs::create_directories(fs::path(w) / "Config");
        fs::create_directories(root);
        std::ofstream(fs::path(w) / "Config/QuillboxClient.xml")
            << ClientConfig(port, root, settings);
    }
    Run Once() const {
        return RunProgram(Wrapped("QB_BENCH_CLIENT_WRAPPER",
                                  {QB_CLIENT_BINARY, "--headless", "--once", "--workdir", work}),
                          work + "/stderr.txt");
    }
};

Run Best(int times, const std::function<Run()>& run) {
    Run best;
    for (int i = 0; i < times; ++i) {
        const Run r = run();
        if (best.seconds < 0 || (r.seconds >= 0 && r.seconds < best.seconds)) {
            best = r;
        }
    }
    return best;
}

struct Figures {
    Run quillbox, rsync;
    long serverKiB = -1;  // the server's peak while it served the client
    long rescanKiB = -1;  // and while it scanned again after the client's changes
};

void Print(const char* what, const Figures& f, int n) {
    const double ratio = f.rsync.seconds > 0 ? f.quillbox.seconds / f.rsync.seconds : 0;
    std::printf(
        "  %-20s Quillbox %8.2f s (exit %d, client %6.1f MiB = %.2f KiB/file)   "
        "rsync %7.2f s (%5.1f MiB)   %5.1fx\n",
        what, f.quillbox.seconds, f.quillbox.exitCode, f.quillbox.peakKiB / 1024.0,
        static_cast<double>(f.quillbox.peakKiB) / n, f.rsync.seconds, f.rsync.peakKiB / 1024.0,
        ratio);
    std::printf("  %-20s server peak %.1f MiB serving", "", f.serverKiB / 1024.0);
    if (f.rescanKiB >= 0) {
        std::printf(", %.1f MiB rescanning", f.rescanKiB / 1024.0);
    }
    std::printf("\n");
}

std::string Goal(double value, double limit) {
    return value <= limit ? "met" : "not met";
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // the figures as they come, also into a file
    std::vector<int> sizes = {10'000, 20'000, 50'000, 100'000};
    ClientSettings settings;
    bool firstOnly = false;
    for (int i = 1; i < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--first") {
            firstOnly = true;
            --i;
            continue;
        }
        if (i + 1 >= argc) {
            break;
        }
        if (opt == "--files") {
            sizes = quillbox::bench::NumberList(argv[i + 1]);
        } else if (opt == "--pause") {
            settings.pauseMs = std::atoi(argv[i + 1]);
        } else if (opt == "--connections") {
            settings.connections = std::atoi(argv[i + 1]);
        }
    }
    if (std::system("command -v rsync > /dev/null 2>&1") != 0) {
        std::printf("rsync is not installed (scripts/install-deps installs it)\n");
        return 1;
    }
    std::printf(
        "ExchangePauseMs: %s, TransferConnections: %s\n",
        settings.pauseMs ? std::to_string(*settings.pauseMs).c_str() : "the client's default",
        settings.connections ? std::to_string(*settings.connections).c_str()
                             : "the client's default");
    std::vector<std::string> goals;
    for (int n : sizes) {
        quillbox::test::TempDir dir;
        const std::string base = dir.path();
        const int rsyncPort = quillbox::test::FreePort();
        fs::create_directories(base + "/rsync/server");
        fs::create_directories(base + "/rsync/client");
        fs::create_directories(base + "/rsync/up");
        fs::create_directories(base + "/rsync/upsource");
        std::ofstream(base + "/rsyncd.conf")
            << "use chroot = false\nuid = " << ::getuid() << "\ngid = " << ::getgid()
            << "\npid file = " << base << "/rsyncd.pid\n[server]\npath = " << base
            << "/rsync/server\nread only = false\n[up]\npath = " << base
            << "/rsync/up\nread only = false\n";
        Process daemon;
        if (!daemon.Start({"rsync", "--daemon", "--no-detach", "--config=" + base + "/rsyncd.conf",
                           "--port=" + std::to_string(rsyncPort), "--address=127.0.0.1"},
                          base + "/rsyncd.log") ||
            !Accepts(rsyncPort)) {
            std::printf("the rsync daemon did not start\n");
            return 1;
        }
        const std::string daemonUrl = "rsync://127.0.0.1:" + std::to_string(rsyncPort);

        const int port = quillbox::test::FreePort();
        Server server(base + "/server", port);
        const std::uint64_t bytes = MakeTree(server.Root(), n, 1);
        MakeTree(base + "/rsync/server", n, 1);
        std::printf("\n%d files, %.0f MB, %d folders\n", n, bytes / 1e6,
                    (n + kFilesPerFolder - 1) / kFilesPerFolder);
        if (!server.Start()) {
            std::printf("the server did not start\n");
            return 1;
        }
        std::printf("  server peak %.1f MiB after its start and first scan\n",
                    server.PhasePeakKiB() / 1024.0);
        Client client(base + "/client", port, settings);
        const auto rsyncRun = [&](std::vector<std::string> args) {
            args.insert(args.begin(), "rsync");
            return RunProgram(args, base + "/rsync.log");
        };

        auto resultTime = server.ResultTime();
        Figures download{client.Once(),
                         rsyncRun({"-a", daemonUrl + "/server/", base + "/rsync/client/"})};
        download.serverKiB = server.PhasePeakKiB();
        server.WaitForRescan(resultTime);
        download.rescanKiB = server.PhasePeakKiB();
        Print("first download", download, n);
        Figures changed, unchanged;
        if (!firstOnly) {
            ChangeFiles(client.root, n);
            ChangeFiles(base + "/rsync/client", n);
            resultTime = server.ResultTime();
            changed = {client.Once(),
                       rsyncRun({"-a", base + "/rsync/client/", daemonUrl + "/server/"})};
            changed.serverKiB = server.PhasePeakKiB();
            server.WaitForRescan(resultTime);
            changed.rescanKiB = server.PhasePeakKiB();
            Print("100 changed files", changed, n);

            unchanged = {Best(3, [&] { return client.Once(); }), Best(3, [&] {
                             return rsyncRun({"-an", "--delete", base + "/rsync/client/",
                                              daemonUrl + "/server/"});
                         })};
            unchanged.serverKiB = server.PhasePeakKiB();
            Print("no change", unchanged, n);
        }
        server.Stop();

        const int upPort = quillbox::test::FreePort();
        Server upServer(base + "/upserver", upPort);
        if (!upServer.Start()) {
            std::printf("the server did not start\n");
            return 1;
        }
        upServer.PhasePeakKiB();
        Client uploader(base + "/uploader", upPort, settings);
        MakeTree(uploader.root, n, 2);
        MakeTree(base + "/rsync/upsource", n, 2);
        resultTime = upServer.ResultTime();
        Figures upload{uploader.Once(),
                       rsyncRun({"-a", base + "/rsync/upsource/", daemonUrl + "/up/"})};
        upload.serverKiB = upServer.PhasePeakKiB();
        upServer.WaitForRescan(resultTime);
        upload.rescanKiB = upServer.PhasePeakKiB();
        Print("first upload", upload, n);
        upServer.Stop();
        daemon.Stop();

        const auto ratio = [](const Figures& f) { return f.quillbox.seconds / f.rsync.seconds; };
        char line[256];
        if (n == 20'000) {
            std::snprintf(line, sizeof line,
                          "20k files, first download: %.1fx rsync (goal 5x: %s); first upload: "
                          "%.1fx (goal 5x: %s)",
                          ratio(download), Goal(ratio(download), 5).c_str(), ratio(upload),
                          Goal(ratio(upload), 5).c_str());
            goals.push_back(line);
        }
        if (n == 100'000 && !firstOnly) {
            std::snprintf(line, sizeof line,
                          "100k files, no change: %.1fx rsync -an --delete (goal 1.5x: %s); 100 "
                          "changed: %.1fx (goal 2x: %s)",
                          ratio(unchanged), Goal(ratio(unchanged), 1.5).c_str(), ratio(changed),
                          Goal(ratio(changed), 2).c_str());
            goals.push_back(line);
            const long peak = std::max({download.quillbox.peakKiB, changed.quillbox.peakKiB,
                                        unchanged.quillbox.peakKiB, upload.quillbox.peakKiB});
            const double perFile = static_cast<double>(peak) / n;
            std::snprintf(line, sizeof line,
                          "100k files, client peak RSS of the four cycles: %.1f MiB = %.2f KiB per "
                          "file (goals 30 MiB: %s, 0.3 KiB: %s)",
                          peak / 1024.0, perFile, Goal(peak / 1024.0, 30).c_str(),
                          Goal(perFile, 0.3).c_str());
            goals.push_back(line);
        }
    }
    std::printf("\nGoals:\n");
    for (const std::string& g : goals) {
        std::printf("  %s\n", g.c_str());
    }
    return 0;
}

#else

int main() {
    std::printf("SyncBench needs the server and the client programs\n");
    return 0;
}

#endif
