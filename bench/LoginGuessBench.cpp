// How many passwords a guesser gets tried a second against the real server, on one connection
// and on eight from one address, with the server's default settings. The guesser has the global
// key and sends wrong log-ins as fast as the server takes them, reconnecting whenever the server
// closes its connection; the tries that were evaluated are read from the server's logbook at
// the end (every evaluated failure is a Warning, logged or counted in a count line). The stored
// password is the old digest form, so the figure is that of the throttle, not of the hash.
// QB_GUESS_SERVER_BINARY runs another server program (an older build, for the figure before);
// QB_GUESS_SECONDS sets the window (20 s). Run by hand; figures are printed.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/crypto/Credentials.h"
#include "e2e/ServerProcess.h"
#include "platform/Tcp.h"
#include "protocol/wire/Payloads.h"
#include "support/Loopback.h"
#include "support/MonthLogFile.h"
#include "support/ServerConfigXml.h"
#include "support/TempDir.h"

#ifdef QB_SERVER_BINARY

namespace {

using quillbox::platform::TcpSocket;
namespace protocol = quillbox::protocol;

constexpr const char* kGlobalKey = "guess-bench-key";
constexpr const char* kFrom = "127.0.0.2";

std::string ServerBinary() {
    const char* other = std::getenv("QB_GUESS_SERVER_BINARY");
    return other != nullptr && *other != '\0' ? other : QB_SERVER_BINARY;
}

int WindowSeconds() {
    const char* s = std::getenv("QB_GUESS_SECONDS");
    return s != nullptr && std::atoi(s) > 0 ? std::atoi(s) : 20;
}

// One connection of the guesser with its session key; false when the server refused it.
bool Open(TcpSocket& s, int port, protocol::Key& key) {
    if (!s.Create() || !s.BindLocal(kFrom) || !s.Connect("127.0.0.1", port)) {
        return false;
    }
    const protocol::Key peerRandom = protocol::RandomKey();
    const auto request =
        protocol::BuildGetSessionKeyRequest(peerRandom, protocol::BootstrapKey(kGlobalKey));
    std::uint8_t answer[21] = {};
    if (!s.SendAll(request.data(), request.size()) ||
        s.ReceiveFor(answer, sizeof answer, 5000) != sizeof answer) {
        return false;
    }
    protocol::Key cipher{};
    std::copy_n(answer + 4, cipher.size(), cipher.begin());
    key = protocol::DecryptKey(cipher, peerRandom);
    return true;
}

// Sends batches of wrong log-ins, each followed by a ping whose echo says the batch was taken,
// until the deadline; a closed connection is opened again.
void Guesser(int port, int id, std::chrono::steady_clock::time_point deadline,
             std::atomic<long>& sent) {
    const std::uint8_t ping[] = {0xAA, 0x55, 0x01, 0x02, 0xCC, 0x33, 0x03};
    long n = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        TcpSocket s;
        protocol::Key key{};
        if (!Open(s, port, key)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        while (std::chrono::steady_clock::now() < deadline) {
            protocol::Bytes batch;
            for (int i = 0; i < 256; ++i) {
                const auto login = protocol::BuildLogin(
                    {"u", "g" + std::to_string(id) + "-" + std::to_string(n++), "P", "x"});
                const auto request =
                    protocol::BuildEncryptedRequest(protocol::Command::Login, *login, key);
                batch.insert(batch.end(), request->begin(), request->end());
            }
            batch.insert(batch.end(), ping, ping + sizeof ping);
            if (!s.SendAll(batch.data(), batch.size())) {
                break;
            }
            sent += 256;
            std::uint8_t echo[7];
            if (s.ReceiveFor(echo, sizeof echo, 2000) != sizeof echo) {
                if (s.PeerClosed() || s.WaitReadable(0) == TcpSocket::WaitResult::PeerClosed) {
                    break;
                }
            }
        }
    }
}

// Evaluated failures in the logbook: single lines and the counts of the count lines.
long EvaluatedTries(const std::string& logbook) {
    const std::regex counted("(\\d+) more warnings (not logged for the|of connections that had)");
    long total = 0;
    std::istringstream in(logbook);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, counted)) {
            total += std::stol(m[1]);
        } else if (line.find("Login refused") != std::string::npos) {
            ++total;
        }
    }
    return total;
}

void BM_GuessesASecond(benchmark::State& state) {
    const int connections = static_cast<int>(state.range(0));
    for (auto _ : state) {
        quillbox::test::TempDir dir;
        const int port = quillbox::test::FreePort();
        dir.Write("Config/QuillboxServer.xml",
                  quillbox::test::ServerConfigXml(
                      "<GlobalKey>" + std::string(kGlobalKey) + "</GlobalKey><TCPIPListenPort>" +
                          std::to_string(port) + "</TCPIPListenPort>",
                      quillbox::test::ProjectXml(1, "P", "u", "the-right-one")));
        quillbox::test::ServerProcess server;
        if (!server.Start(ServerBinary(), {"--headless", "--workdir", dir.path()},
                          dir / "stderr.txt")) {
            state.SkipWithError("server did not start");
            return;
        }
        quillbox::test::WaitUntilServing(port, 200);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));

        const int seconds = WindowSeconds();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        std::atomic<long> sent{0};
        std::vector<std::thread> guessers;
        for (int c = 0; c < connections; ++c) {
            guessers.emplace_back([&, c] { Guesser(port, c, deadline, sent); });
        }
        for (auto& g : guessers) {
            g.join();
        }
        server.Signal(SIGTERM);
        server.Wait();
        const long evaluated =
            EvaluatedTries(dir.Read(quillbox::test::MonthLogFile("Server Logbook")));
        const double perSecond = static_cast<double>(evaluated) / seconds;
        state.counters["evaluated_per_s"] = perSecond;
        state.counters["sent"] = static_cast<double>(sent.load());
        std::printf("%d connection(s), %d s: %ld tries evaluated (%.3f a second), %ld sent\n",
                    connections, seconds, evaluated, perSecond, sent.load());
    }
}
BENCHMARK(BM_GuessesASecond)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

#endif

BENCHMARK_MAIN();
