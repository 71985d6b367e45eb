// Peak resident memory of the real server holding 250 idle connections (goal: under 64 MiB),
// and how long it takes to open and serve them. Run by hand; figures are printed.
#include <benchmark/benchmark.h>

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

void BM_ServerWith250IdleConnections(benchmark::State& state) {
    for (auto _ : state) {
        quillbox::test::TempDir dir;
        const int port = quillbox::test::FreePort();
        dir.Write("Config/QuillboxServer.xml",
                  "<?xml version=\"1.0\"?><QuillboxServer_Config><General><TCPIPListenPort>" +
                      std::to_string(port) +
                      // All 250 come from one address and never log in: the shares that
                      // keep strangers from the slots are opened for them.
                      "</TCPIPListenPort><MaxConnectionsPerAddress>250</MaxConnectionsPerAddress>"
                      "<PreLoginSlots>250</PreLoginSlots><PreLoginSlotsPerAddress>250"
                      "</PreLoginSlotsPerAddress><PreLoginSlotsPerRange>250</PreLoginSlotsPerRange>"
                      "<NewConnectionsPerSecondPerAddress>1000</NewConnectionsPerSecondPerAddress>"
                      "</General></QuillboxServer_Config>");
        quillbox::test::ServerProcess server;
        if (!server.Start(QB_SERVER_BINARY, {"--headless", "--workdir", dir.path()},
                          dir / "stderr.txt")) {
            state.SkipWithError("server did not start");
            return;
        }
        // Wait until the connection threads exist, then one tick for the probe's slot.
        quillbox::test::WaitUntilServing(port, 200);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));

        const auto start = std::chrono::steady_clock::now();
        std::vector<TcpSocket> sockets(250);
        int served = 0;
        for (auto& s : sockets) {
            served += s.Create() && s.Connect("127.0.0.1", port) && Ping(s) ? 1 : 0;
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const int pid = server.Pid();
        const long peak = StatusKiB(pid, "VmHWM");
        const long rss = StatusKiB(pid, "VmRSS");
        state.counters["served"] = served;
        state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
        state.counters["rss_MiB"] = static_cast<double>(rss) / 1024.0;
        state.counters["open_and_ping_250_ms"] = ms;
        std::printf(
            "server with %d idle connections: peak RSS %.1f MiB (goal < 64 MiB), RSS %.1f "
            "MiB, 250 connects+pings in %.1f ms\n",
            served, static_cast<double>(peak) / 1024.0, static_cast<double>(rss) / 1024.0, ms);
        server.Signal(SIGTERM);
        server.Wait();
    }
}
BENCHMARK(BM_ServerWith250IdleConnections)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

#endif

BENCHMARK_MAIN();
