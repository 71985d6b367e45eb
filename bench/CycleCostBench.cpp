// What a cycle costs as the tree grows, with the real programs and their default settings: for
// trees of 10,000, 100,000 and 1,000,000 files (20 to a folder, the same on both sides) a first
// cycle, cycles without changes and a cycle with one changed file, each a `--once` run of the
// client: its time and peak memory, the bytes on the wire (both directions, counted by a proxy
// that adds no delay) and the server's CPU time over the run and the two seconds after it (the
// server's own work after the upload). Goals: a changed file's cycle in the same order of time
// at every size and under 0.1 s at 1,000,000; the client's peak under 40 MiB. Prints, asserts
// nothing.
// Then the case of a user on the change trigger: a running client (headless, not --once) at its
// defaults; after its first cycle one file changes at a time, and each change is timed until its
// cycle starts (the trigger's quiet time) and until the cycle has ended well (its status file),
// with the running client's peak memory after them.
// Run by hand:   CycleCostBench [--sizes 10000,100000,1000000] [--changes 3]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchOptions.h"
#include "BenchProcess.h"
#include "DelayProxy.h"
#include "client/status/StatusFile.h"
#include "common/crypto/Credentials.h"
#include "platform/FileSystem.h"
#include "support/Loopback.h"
#include "support/ServerConfigXml.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace quillbox::bench;
using quillbox::platform::FileTime;

constexpr const char* kKey = "cycle-cost-key";
constexpr FileTime kT0 = 133'000'000'000'000'000ULL;

void Tree(const std::string& root, int files) {
    for (int i = 0; i < files; ++i) {
        const std::string folder = root + "/d" + std::to_string(i / 20);
        if (i % 20 == 0) {
            fs::create_directories(folder);
        }
        const std::string path = folder + "/f" + std::to_string(i) + ".txt";
        std::ofstream(path, std::ios::binary) << "content " << i;
        quillbox::platform::fs::SetLastWriteTime(path, kT0 + static_cast<FileTime>(i));
    }
}

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// VmHWM of /proc/PID/status in MiB.
double PeakMiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return -1;
}

// A running client on the change trigger: each change timed until its cycle starts and until
// the cycle has ended well, as the project's status file tells (read every 2 ms).
void ChangeTriggered(const std::string& work, int changes) {
    using quillbox::client::ProjectState;
    using quillbox::client::StatusFile;
    const std::string status = work + "/Config/Status_P.txt";
    const auto wait = [&](double limit, auto done) {
        const auto start = Clock::now();
        for (;;) {
            const auto s = StatusFile::Read(status);
            if (s && done(*s)) {
                return true;
            }
            if (Since(start) > limit) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    const auto settled = [](const quillbox::client::ProjectStatus& s) {
        return s.state == ProjectState::Idle && s.lastOutcome == "succeeded";
    };
    std::filesystem::remove(status);
    Process client;
    client.Start(Wrapped("QB_BENCH_CLIENT_WRAPPER", {Program("QB_BENCH_CLIENT", QB_CLIENT_BINARY),
                                                     "--headless", "--workdir", work}),
                 work + "/stderr.txt");
    if (!wait(600, settled)) {
        std::printf("  running client: its first cycle did not succeed\n");
        return;
    }
    // Idle for three seconds on end: its subscription has settled and no cycle is under way.
    const auto quiet = [&] {
        auto idleSince = Clock::now();
        for (int i = 0; i < 60000 && Since(idleSince) < 3; ++i) {
            const auto s = StatusFile::Read(status);
            if (!s || s->state != ProjectState::Idle) {
                idleSince = Clock::now();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    quiet();
    for (int i = 0; i < changes; ++i) {
        const std::string before =
            StatusFile::Read(status).value_or(quillbox::client::ProjectStatus{}).lastStart;
        const std::string changed =
            work + "/root/d" + std::to_string(i + 1) + "/f" + std::to_string((i + 1) * 20) + ".txt";
        const auto start = Clock::now();
        std::ofstream(changed, std::ios::binary) << "changed while running " << i;
        const bool started = wait(60, [&](const auto& s) {
            return s.state != ProjectState::Idle || s.lastStart != before;
        });
        const double toStart = Since(start);
        const bool ended = started && wait(600, [&](const auto& s) {
                               return settled(s) && s.lastStart != before;
                           });
        const double toEnd = Since(start);
        if (!ended) {
            std::printf("  running client, change %d: its cycle did not succeed\n", i + 1);
            return;
        }
        std::printf(
            "  running client, change %d: cycle started after %.2f s, done %.3f s after its "
            "start (%.2f s after the change)\n",
            i + 1, toStart, toEnd - toStart, toEnd);
        std::fflush(stdout);
        // A cycle the server's notice of this upload may start passes before the next change.
        quiet();
    }
    std::printf("  running client: peak %.1f MiB\n", PeakMiB(client.Pid()));
}

struct Figures {
    double seconds = 0;
    double peakMiB = 0;
    std::uint64_t bytes = 0;
    double serverCpu = 0;
    int exitCode = -1;
};

void Measure(int files, int changes) {
    quillbox::test::TempDir serverDir, clientDir;
    const int port = quillbox::test::FreePort();
    fs::create_directories(fs::path(serverDir.path()) / "Config");
    std::ofstream(fs::path(serverDir.path()) / "Config/QuillboxServer.xml")
        << quillbox::test::ServerConfigXml(
               "<GlobalKey>" + std::string(kKey) + "</GlobalKey><TCPIPListenPort>" +
                   std::to_string(port) +
                   "</TCPIPListenPort><CustomerInstallation>true</CustomerInstallation>",
               quillbox::test::ProjectXml(1, "P", "u", "pw"));
    const auto made = std::chrono::steady_clock::now();
    Tree(serverDir.path() + "/Rootfolder/P", files);
    Tree(clientDir.path() + "/root", files);
    std::printf("%d files: trees made in %.0f s\n", files,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - made).count());
    Process server;
    server.Start(
        {Program("QB_BENCH_SERVER", QB_SERVER_BINARY), "--headless", "--workdir", serverDir.path()},
        serverDir.path() + "/stderr.txt");
    const std::string result = serverDir.path() + "/Config/Scanresult_P_u.xml";
    for (int i = 0; i < 12000 && !fs::exists(result); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!quillbox::test::WaitUntilServing(port, 400) || !fs::exists(result)) {
        std::printf("  the server did not start\n");
        return;
    }
    DelayProxy proxy(port, 0);
    fs::create_directories(fs::path(clientDir.path()) / "Config");
    std::ofstream(fs::path(clientDir.path()) / "Config/QuillboxClient.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuillboxClient_Config><General>"
           "<ClientName>bench</ClientName><GlobalKey>"
        << kKey << "</GlobalKey><ServerListenPort>" << proxy.Port()
        << "</ServerListenPort><ServerAddress>127.0.0.1</ServerAddress></General>"
           "<Project1><Projectname>P</Projectname><Rootpath>"
        << clientDir.path() + "/root"
        << "</Rootpath><Username>u</Username><Userpassword>"
        << quillbox::EncryptClientPassword("pw") << "</Userpassword></Project1>"
        << "</QuillboxClient_Config>\n";
    const auto cycle = [&] {
        Figures f;
        const std::uint64_t bytes = proxy.Bytes();
        const double cpu = CpuSeconds(server.Pid());
        const auto start = std::chrono::steady_clock::now();
        Process client;
        client.Start(Wrapped("QB_BENCH_CLIENT_WRAPPER",
                             {Program("QB_BENCH_CLIENT", QB_CLIENT_BINARY), "--headless", "--once",
                              "--workdir", clientDir.path()}),
                     clientDir.path() + "/stderr.txt");
        rusage usage{};
        f.exitCode = client.Wait(&usage);
        f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        f.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
        std::this_thread::sleep_for(std::chrono::seconds(2));
        f.bytes = proxy.Bytes() - bytes;
        f.serverCpu = CpuSeconds(server.Pid()) - cpu;
        return f;
    };
    const auto print = [](const char* what, const Figures& f) {
        std::printf(
            "  %-22s client %.2f s, peak %.1f MiB, %llu bytes on the wire, server CPU "
            "%.2f s%s\n",
            what, f.seconds, f.peakMiB, static_cast<unsigned long long>(f.bytes), f.serverCpu,
            f.exitCode == 0 ? "" : " (the cycle failed)");
    };
    print("first cycle:", cycle());
    print("no change:", cycle());
    const std::string changed = clientDir.path() + "/root/d0/f0.txt";
    std::ofstream(changed, std::ios::binary) << "changed";
    quillbox::platform::fs::SetLastWriteTime(changed, kT0 + 5'000'000'000ULL);
    print("one changed file:", cycle());
    print("after it, no change:", cycle());
    // The server knows the listing the last cycle was sent: no read of the user's result.
    print("and again, no change:", cycle());
    std::fflush(stdout);
    ChangeTriggered(clientDir.path(), changes);
}

}  // namespace

int main(int argc, char** argv) {
    std::string sizes = "10000,100000,1000000";
    int changes = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--sizes") == 0) {
            sizes = argv[i + 1];
        } else if (std::strcmp(argv[i], "--changes") == 0) {
            changes = std::stoi(argv[i + 1]);
        }
    }
    for (const int size : NumberList(sizes)) {
        Measure(size, changes);
    }
    return 0;
}
