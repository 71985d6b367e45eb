// The real server: its memory with 250 and with 10,000 idle connections (peak and current
// resident set), and how long a connection waits for its first answer when connections arrive
// at 1,000 a second. Run by hand; figures are printed.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/ServerProcess.h"
#include "platform/Tcp.h"
#include "support/Loopback.h"
#include "support/TempDir.h"

#ifdef QB_SERVER_BINARY

namespace {

using quillbox::platform::TcpSocket;
using Clock = std::chrono::steady_clock;

const std::uint8_t kPing[] = {0xAA, 0x55, 0x01, 0x02, 0xCC, 0x33, 0x03};

bool Ping(TcpSocket& s) {
    std::uint8_t answer[7];
    return s.SendAll(kPing, sizeof kPing) && s.ReceiveFor(answer, 7, 5000) == 7;
}

// VmHWM (peak resident set) and VmRSS of a process, in KiB.
long StatusKiB(int pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + ":", 0) == 0) {
            return std::stol(line.substr(key.size() + 1));
        }
    }
    return -1;
}

// Descriptors for this process and the server it starts: one per connection on either side.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// A server with `slots` connection slots. All connections come from one address and never log
// in: the shares that keep strangers from the slots are opened for them.
bool StartServer(quillbox::test::TempDir& dir, quillbox::test::ServerProcess& server, int port,
                 int slots) {
    const std::string n = std::to_string(slots);
    dir.Write("Config/QuillboxServer.xml",
              "<?xml version=\"1.0\"?><QuillboxServer_Config><General><TCPIPListenPort>" +
                  std::to_string(port) + "</TCPIPListenPort><MaxConnections>" + n +
                  "</MaxConnections><MaxConnectionsPerAddress>" + n +
                  "</MaxConnectionsPerAddress><PreLoginSlots>" + n +
                  "</PreLoginSlots><PreLoginSlotsPerAddress>" + n +
                  "</PreLoginSlotsPerAddress><PreLoginSlotsPerRange>" + n +
                  "</PreLoginSlotsPerRange><LoginTimeoutSeconds>3600</LoginTimeoutSeconds>"
                  "<NewConnectionsPerSecondPerAddress>100000</NewConnectionsPerSecondPerAddress>"
                  "</General></QuillboxServer_Config>");
    return server.Start(QB_SERVER_BINARY, {"--headless", "--workdir", dir.path()},
                        dir / "stderr.txt") &&
           quillbox::test::WaitUntilServing(port, 200);
}

void BM_ServerWithIdleConnections(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    RaiseDescriptorLimit();
    for (auto _ : state) {
        quillbox::test::TempDir dir;
        const int port = quillbox::test::FreePort();
        quillbox::test::ServerProcess server;
        if (!StartServer(dir, server, port, count)) {
            state.SkipWithError("server did not start");
            return;
        }
        const auto start = Clock::now();
        std::vector<TcpSocket> sockets(static_cast<std::size_t>(count));
        int served = 0;
        for (auto& s : sockets) {
            served += s.Create() && s.Connect("127.0.0.1", port) && Ping(s) ? 1 : 0;
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const int pid = server.Pid();
        const double peak = static_cast<double>(StatusKiB(pid, "VmHWM")) / 1024.0;
        const double rss = static_cast<double>(StatusKiB(pid, "VmRSS")) / 1024.0;
        state.counters["served"] = served;
        state.counters["peak_rss_MiB"] = peak;
        state.counters["rss_MiB"] = rss;
        state.counters["open_and_ping_ms"] = ms;
        std::printf(
            "server with %d idle connections: peak RSS %.1f MiB, RSS %.1f MiB (%.1f KiB a "
            "connection), %d connects+pings in %.1f ms\n",
            served, peak, rss, served > 0 ? rss * 1024.0 / served : 0.0, count, ms);
        sockets.clear();
        server.Signal(SIGTERM);
        server.Wait();
    }
}
BENCHMARK(BM_ServerWithIdleConnections)
    ->Arg(250)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Connections arrive at 1,000 a second, each connects, pings and closes: the time from the
// start of connect to the ping's answer, with the default 250 slots (each freed slot serves the
// next connection at once).
void BM_AcceptToFirstAnswerAt1000ConnectsASecond(benchmark::State& state) {
    constexpr int kConnections = 3000;
    RaiseDescriptorLimit();
    for (auto _ : state) {
        quillbox::test::TempDir dir;
        const int port = quillbox::test::FreePort();
        quillbox::test::ServerProcess server;
        if (!StartServer(dir, server, port, 250)) {
            state.SkipWithError("server did not start");
            return;
        }
        std::vector<double> waits;
        int failed = 0;
        const auto begin = Clock::now();
        for (int i = 0; i < kConnections; ++i) {
            std::this_thread::sleep_until(begin + std::chrono::microseconds(1000 * i));
            const auto start = Clock::now();
            TcpSocket s;
            if (s.Create() && s.Connect("127.0.0.1", port) && Ping(s)) {
                waits.push_back(
                    std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            } else {
                ++failed;
            }
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        std::sort(waits.begin(), waits.end());
        const auto at = [&](double q) {
            return waits.empty() ? 0.0 : waits[static_cast<std::size_t>(q * (waits.size() - 1))];
        };
        state.counters["median_us"] = at(0.5);
        state.counters["p99_us"] = at(0.99);
        state.counters["max_us"] = at(1.0);
        state.counters["failed"] = failed;
        std::printf(
            "%d connections at %.0f a second: accept to first answer median %.0f us, p99 %.0f "
            "us, max %.0f us, %d not served\n",
            kConnections, kConnections / seconds, at(0.5), at(0.99), at(1.0), failed);
        server.Signal(SIGTERM);
        server.Wait();
    }
}
BENCHMARK(BM_AcceptToFirstAnswerAt1000ConnectsASecond)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

#endif

BENCHMARK_MAIN();
