// Upload and download of a 64 MiB file of random bytes through the peers' protocol engine
// against the real server on loopback, with ExchangePauseMs 0 and 5, next to the lockstep limit
// of the same machine measured in the same run: a bare 1290-byte request / 7-byte answer
// ping-pong over loopback. The block phase of a transfer is one such exchange per 1280 bytes of
// archive, so limit = 1280 bytes / round trip. Each job is timed whole (packing and unpacking
// included) and split into its packing (until the first block) and its blocks. Beside it a
// small-files case: 1,000 files of 4 KiB each way, against the exchanges they need at the
// lockstep limit. Goal with pause 0: the whole 64 MiB job at 80% of the limit. Run by hand;
// the figures are printed. The pause-5 runs take minutes (52,429 blocks, 5 ms after each).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "common/zip/TransferContainer.h"
#include "e2e/ServerProcess.h"
#include "platform/FileSystem.h"
#include "platform/Tcp.h"
#include "protocol/ClientSession.h"
#include "support/Loopback.h"
#include "support/QuietReporter.h"
#include "support/ServerConfigXml.h"
#include "support/TempDir.h"

#ifdef QB_SERVER_BINARY

namespace {

using quillbox::platform::TcpSocket;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kFileSize = 64u << 20;
constexpr int kSmallFiles = 1000;
constexpr std::size_t kSmallSize = 4096;
constexpr const char* kGlobalKey = "transfer-bench-key";
constexpr std::uint64_t kTime = 0x01D8A00012345678ULL;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}
double MiBps(std::size_t bytes, double seconds) {
    return seconds > 0 ? static_cast<double>(bytes) / (1 << 20) / seconds : 0;
}

// One server for every benchmark of the run, with a 64 MiB file of random bytes in the
// project's root and the same file in the client's root for the uploads.
class BenchServer {
  public:
    static BenchServer& Get() {
        static BenchServer server;
        return server;
    }
    bool Ready() const { return ready_; }
    int Port() const { return port_; }
    const quillbox::test::TempDir& Dir() const { return dir_; }

  private:
    BenchServer() : port_(quillbox::test::FreePort()) {
        std::string content(kFileSize, '\0');
        std::mt19937_64 rng(42);
        for (std::size_t i = 0; i + 8 <= content.size(); i += 8) {
            const std::uint64_t v = rng();
            std::memcpy(&content[i], &v, 8);
        }
        dir_.Write("Rootfolder/Alpha/big.bin", content);
        dir_.Write("client/up.bin", content);
        for (int i = 0; i < kSmallFiles; ++i) {
            std::string small;
            for (int line = 0; small.size() < kSmallSize; ++line) {
                small += "file " + std::to_string(i) + ", line " + std::to_string(line) +
                         " of a small document\n";
            }
            small.resize(kSmallSize);
            dir_.Write("Rootfolder/Alpha/small/s" + std::to_string(i), small);
            dir_.Write("client/small/u" + std::to_string(i), small);
        }
        dir_.Write("Config/QuillboxServer.xml",
                   quillbox::test::ServerConfigXml(
                       "<GlobalKey>" + std::string(kGlobalKey) + "</GlobalKey><TCPIPListenPort>" +
                           std::to_string(port_) +
                           "</TCPIPListenPort><CustomerInstallation>true</CustomerInstallation>"
                           "<LogLevel>Error</LogLevel><ScanIntervallProjects>600"
                           "</ScanIntervallProjects>",
                       quillbox::test::ProjectXml(1, "Alpha", "ann", "ann-pw")));
        if (!server_.Start(QB_SERVER_BINARY, {"--headless", "--workdir", dir_.path()},
                           dir_ / "stderr.txt")) {
            return;
        }
        ready_ = quillbox::test::WaitUntilServing(port_, 400);
    }
    ~BenchServer() {
        server_.Signal(SIGTERM);
        server_.Wait();
    }

    quillbox::test::TempDir dir_;
    int port_;
    quillbox::test::ServerProcess server_;
    bool ready_ = false;
};

std::unique_ptr<quillbox::protocol::ClientSession> LoggedIn(int pauseMs) {
    auto& server = BenchServer::Get();
    quillbox::protocol::ClientSessionSettings s;
    s.serverAddress = "127.0.0.1";
    s.serverPort = server.Port();
    s.globalKey = kGlobalKey;
    s.localRoot = server.Dir() / "client";
    s.tempFolder = server.Dir() / "clienttemp";
    s.exchangePauseMs = pauseMs;
    s.commandTimeoutMs = 60000;  // the end of a 64 MiB upload unpacks before it answers
    auto session = std::make_unique<quillbox::protocol::ClientSession>(
        s, std::make_unique<quillbox::test::QuietReporter>());
    if (!session->ConnectAndLogin("Alpha", "ann", "ann-pw", "bench")) {
        return nullptr;
    }
    return session;
}

// A logged-in session, or null with the benchmark marked as skipped.
std::unique_ptr<quillbox::protocol::ClientSession> LoggedInOrSkipped(benchmark::State& state,
                                                                     int pauseMs) {
    if (!BenchServer::Get().Ready()) {
        state.SkipWithError("server not serving");
        return nullptr;
    }
    auto session = LoggedIn(pauseMs);
    if (!session) {
        state.SkipWithError("login failed");
    }
    return session;
}

double g_limitMiBps = 0;   // set by the lockstep benchmark, which runs first
double g_roundTripUs = 0;  // the same run's bare round trip

void BM_LockstepLimit(benchmark::State& state) {
    constexpr int kRounds = 20000;
    // One ping-pong of kRounds exchanges; its seconds, or a negative value when it broke off.
    const auto pingPong = [] {
        TcpSocket listener;
        if (!listener.Create() || !listener.Listen(0, 1)) {
            return -1.0;
        }
        std::thread echo([&] {
            TcpSocket peer;
            quillbox::platform::PeerAddress address;
            if (!listener.Accept(peer, address, 5000)) {
                return;
            }
            std::uint8_t request[1290];
            const std::uint8_t answer[7] = {0xCC, 0x33, 0x33, 0x02, 0x55, 0x33, 0xA8};
            for (int i = 0; i < kRounds; ++i) {
                if (peer.ReceiveFor(request, sizeof request, 5000) != sizeof request ||
                    !peer.SendAll(answer, sizeof answer)) {
                    return;
                }
            }
        });
        TcpSocket s;
        std::uint8_t request[1290] = {0xAA, 0x55, 0x33, 0x05};
        std::uint8_t answer[7];
        bool ok = s.Create() && s.Connect("127.0.0.1", listener.LocalPort());
        const auto start = Clock::now();
        for (int i = 0; ok && i < kRounds; ++i) {
            ok = s.SendAll(request, sizeof request) && s.ReceiveFor(answer, 7, 5000) == 7;
        }
        const double seconds = Seconds(Clock::now() - start);
        echo.join();
        return ok ? seconds : -1.0;
    };
    for (auto _ : state) {
        // The best of three: the limit is what the machine can do at its best in this run.
        double seconds = -1;
        for (int i = 0; i < 3; ++i) {
            const double s = pingPong();
            if (s > 0 && (seconds < 0 || s < seconds)) {
                seconds = s;
            }
        }
        if (seconds < 0) {
            state.SkipWithError("ping-pong broke off");
            return;
        }
        state.SetIterationTime(seconds);
        const double rttUs = seconds / kRounds * 1e6;
        g_limitMiBps = MiBps(1280u * kRounds, seconds);
        g_roundTripUs = rttUs;
        state.counters["round_trip_us"] = rttUs;
        state.counters["limit_MiBps"] = g_limitMiBps;
        std::printf("lockstep limit: %.1f us per 1290/7-byte round trip = %.1f MiB/s of blocks\n",
                    rttUs, g_limitMiBps);
    }
}
BENCHMARK(BM_LockstepLimit)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// When a job's first and last bytes moved: packing ends where the first block goes.
struct Phases : quillbox::protocol::TransferObserver {
    Clock::time_point firstBlock{}, last{};
    void OnTransferProgress(const quillbox::protocol::TransferProgress& p) override {
        if (p.done > 0 && firstBlock == Clock::time_point{}) {
            firstBlock = Clock::now();
        }
        last = Clock::now();
    }
};

// archiveBytes: what the blocks carried (the container of random bytes is a little larger than
// the file).
void Report(benchmark::State& state, const char* what, int pause, double whole, double packing,
            double blocks, std::int64_t archiveBytes) {
    const double rate = MiBps(kFileSize, whole);
    const double blockRate = MiBps(static_cast<std::size_t>(archiveBytes), blocks);
    const auto ofLimit = [](double r) { return g_limitMiBps > 0 ? 100.0 * r / g_limitMiBps : 0; };
    state.counters["MiBps"] = rate;
    state.counters["of_limit_pct"] = ofLimit(rate);
    state.counters["blocks_of_limit_pct"] = ofLimit(blockRate);
    std::printf(
        "%s 64 MiB, pause %d ms: whole %.2f s = %.1f MiB/s (%.0f%% of the limit; goal "
        "80%%); packing %.2f s, blocks %.2f s = %.1f MiB/s (%.0f%% of the limit)\n",
        what, pause, whole, rate, ofLimit(rate), packing, blocks, blockRate, ofLimit(blockRate));
}

// The container of the 64 MiB file as it travels (its length, for the block rate).
std::int64_t ArchiveLength() {
    static const std::int64_t length = [] {
        auto container = quillbox::TransferContainerOf(BenchServer::Get().Dir() / "client/up.bin");
        return container->Prepare() == quillbox::ZipStreamWriter::State::Ready
                   ? static_cast<std::int64_t>(container->ArchiveSize())
                   : static_cast<std::int64_t>(kFileSize);
    }();
    return length;
}

void BM_Upload(benchmark::State& state) {
    const int pause = static_cast<int>(state.range(0));
    const std::int64_t archive = ArchiveLength();
    for (auto _ : state) {
        auto session = LoggedInOrSkipped(state, pause);
        if (!session) {
            return;
        }
        Phases phases;
        session->SetTransferObserver(&phases);
        const auto start = Clock::now();
        const bool ok = session->UploadFile("RootFolder", "up.bin", kTime, kFileSize);
        const auto end = Clock::now();
        session->Logout();
        if (!ok ||
            quillbox::platform::fs::Length(BenchServer::Get().Dir() / "Rootfolder/Alpha/up.bin") !=
                static_cast<std::int64_t>(kFileSize)) {
            state.SkipWithError("upload failed");
            return;
        }
        state.SetIterationTime(Seconds(end - start));
        Report(state, "upload", pause, Seconds(end - start), Seconds(phases.firstBlock - start),
               Seconds(end - phases.firstBlock), archive);
    }
}
BENCHMARK(BM_Upload)->Arg(0)->Arg(5)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_Download(benchmark::State& state) {
    const int pause = static_cast<int>(state.range(0));
    const std::int64_t archive = ArchiveLength();
    for (auto _ : state) {
        auto session = LoggedInOrSkipped(state, pause);
        if (!session) {
            return;
        }
        Phases phases;
        session->SetTransferObserver(&phases);
        const std::string target = BenchServer::Get().Dir() / "client/big.bin";
        const auto start = Clock::now();
        const bool ok = session->DownloadFile("RootFolder", "big.bin", kTime);
        const auto end = Clock::now();
        session->Logout();
        if (!ok || quillbox::platform::fs::Length(target) != static_cast<std::int64_t>(kFileSize)) {
            state.SkipWithError("download failed");
            return;
        }
        state.SetIterationTime(Seconds(end - start));
        Report(state, "download", pause, Seconds(end - start), Seconds(phases.firstBlock - start),
               Seconds(end - phases.firstBlock), archive);
    }
}
BENCHMARK(BM_Download)->Arg(0)->Arg(5)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// 1,000 text files of 4 KiB each way. A download needs per file its prepare, one readiness poll,
// its blocks and the end; an upload its prepare, its blocks and the end. At the lockstep limit
// each exchange takes one bare round trip.
void BM_SmallFiles(benchmark::State& state) {
    const bool upload = state.range(0) == 1;
    for (auto _ : state) {
        auto session = LoggedInOrSkipped(state, 0);
        if (!session) {
            return;
        }
        const auto start = Clock::now();
        bool ok = true;
        for (int i = 0; ok && i < kSmallFiles; ++i) {
            ok = upload ? session->UploadFile("small", "u" + std::to_string(i), kTime, kSmallSize)
                        : session->DownloadFile("small", "s" + std::to_string(i), kTime);
        }
        const double seconds = Seconds(Clock::now() - start);
        session->Logout();
        if (!ok) {
            state.SkipWithError("transfer failed");
            return;
        }
        double exchanges = 0;
        for (int i = 0; i < kSmallFiles; ++i) {
            auto container = quillbox::TransferContainerOf(BenchServer::Get().Dir() /
                                                           ("client/small/u" + std::to_string(i)));
            container->Prepare();
            const double blocks = static_cast<double>((container->ArchiveSize() + 1279) / 1280);
            exchanges += blocks + (upload ? 2 : 3);
        }
        const double limit = exchanges * g_roundTripUs / 1e6;
        state.SetIterationTime(seconds);
        state.counters["files_per_s"] = kSmallFiles / seconds;
        std::printf(
            "%s of %d files of 4 KiB: %.2f s = %.0f files/s (%.0f%% of the lockstep "
            "limit for their %.1f exchanges each)\n",
            upload ? "upload" : "download", kSmallFiles, seconds, kSmallFiles / seconds,
            limit > 0 ? 100.0 * limit / seconds : 0.0, exchanges / kSmallFiles);
    }
}
BENCHMARK(BM_SmallFiles)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

#endif

BENCHMARK_MAIN();
