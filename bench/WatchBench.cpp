// A cycle with one changed file, whole programs on loopback at their default settings: the
// server watches its project's tree, so a file changed on its disk reaches the user's result
// without a full walk; then `QuillboxClient --headless --once` takes it. For trees of 10k, 100k
// and 1,000,000 files (one byte each, 90 to a folder; `--files` picks others), both trees made
// alike so that the first cycle moves nothing. Prints: the server's CPU time and wall time from
// the change until its result shows it, next to the CPU time of its first full walk; the
// client's wall time, the bytes on the wire both ways (a counting relay in front of the server)
// and the server's CPU time for the cycle. Asserts nothing. Run by hand:
//   WatchBench [--files N[,N...]]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchOptions.h"
#include "BenchProcess.h"
#include "DelayProxy.h"
#include "common/crypto/Credentials.h"
#include "platform/FileSystem.h"
#include "platform/Tcp.h"
#include "support/Loopback.h"
#include "support/ServerConfigXml.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quillbox::bench::CpuSeconds;
using quillbox::bench::Process;
using quillbox::bench::RunProgram;
using quillbox::platform::FileTime;
using quillbox::platform::TcpSocket;

constexpr const char* kKey = "watch-bench-key";
constexpr FileTime kT0 = 133'000'000'000'000'000ULL;
constexpr FileTime kHour = 36'000'000'000ULL;
constexpr int kFilesPerFolder = 90;

// Passes a connection on to the server and counts the bytes of both directions.
class CountingRelay {
  public:
    explicit CountingRelay(int target) : target_(target) {
        listener_.Listen(0, 16);
        port_ = listener_.LocalPort();
        thread_ = std::thread([this] { Serve(); });
    }
    ~CountingRelay() {
        stop_ = true;
        thread_.join();
        for (auto& l : links_) {
            l->client.Close();
            l->server.Close();
            l->up.join();
            l->down.join();
        }
    }
    int Port() const { return port_; }
    std::uint64_t Bytes() const { return bytes_; }
    void Reset() { bytes_ = 0; }

  private:
    struct Link {
        TcpSocket client, server;
        std::thread up, down;
    };
    void Pump(TcpSocket& from, TcpSocket& to) {
        std::vector<std::uint8_t> buffer(256u << 10);
        for (;;) {
            const long n = from.Receive(buffer.data(), buffer.size());
            if (n <= 0 || !to.SendAll(buffer.data(), static_cast<std::size_t>(n))) {
                break;
            }
            bytes_ += static_cast<std::uint64_t>(n);
        }
        to.Close();
        from.Close();
    }
    void Serve() {
        while (!stop_) {
            auto link = std::make_unique<Link>();
            if (!quillbox::bench::AcceptRelayed(listener_, target_, link->client, link->server)) {
                continue;
            }
            Link& l = *link;
            l.up = std::thread([this, &l] { Pump(l.client, l.server); });
            l.down = std::thread([this, &l] { Pump(l.server, l.client); });
            links_.push_back(std::move(link));
        }
    }
    int target_;
    TcpSocket listener_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> bytes_{0};
    std::thread thread_;
    std::vector<std::unique_ptr<Link>> links_;
};

std::string FilePath(const std::string& root, int i) {
    const int folder = i / kFilesPerFolder;
    return root + "/area" + std::to_string(folder / 100) + "/part" + std::to_string(folder % 100) +
           "/file" + std::to_string(i) + ".txt";
}

void MakeTree(const std::string& root, int n) {
    for (int i = 0; i < n; ++i) {
        const std::string path = FilePath(root, i);
        if (i % kFilesPerFolder == 0) {
            fs::create_directories(fs::path(path).parent_path());
        }
        std::ofstream(path, std::ios::binary) << 'x';
        quillbox::platform::fs::SetLastWriteTime(path, kT0 + static_cast<FileTime>(i));
    }
}

bool WaitFor(const std::function<bool()>& done, int limitMs) {
    for (int waited = 0; waited < limitMs; waited += 5) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// In one piece: a result of a million files is read in a fraction of the time a stream of
// characters takes, which the time until it shows would otherwise include.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string text(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return text;
}

void RunSize(int n) {
    quillbox::test::TempDir dir;
    const std::string work = dir / "server", client = dir / "client";
    const std::string root = work + "/Rootfolder/P";
    fs::create_directories(work + "/Config");
    fs::create_directories(client + "/Config");
    MakeTree(root, n);
    MakeTree(client + "/root", n);
    const int port = quillbox::test::FreePort();
    std::ofstream(work + "/Config/QuillboxServer.xml") << quillbox::test::ServerConfigXml(
        "<GlobalKey>" + std::string(kKey) + "</GlobalKey><TCPIPListenPort>" + std::to_string(port) +
            "</TCPIPListenPort><CustomerInstallation>true</CustomerInstallation>",
        quillbox::test::ProjectXml(1, "P", "u", "pw"));
    Process serverProcess;
    const bool serverStarted = serverProcess.Start(
        {QB_SERVER_BINARY, "--headless", "--workdir", work}, work + "/stderr.txt");
    const pid_t server = serverProcess.Pid();
    const std::string result = work + "/Config/Scanresult_P_u.xml";
    const auto started = Clock::now();
    if (!serverStarted || !WaitFor([&] { return fs::exists(result); }, 600000)) {
        std::printf("%d files: the server did not start\n", n);
        return;
    }
    const double walkSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double walkCpu = CpuSeconds(server);

    CountingRelay relay(port);
    std::ofstream(client + "/Config/QuillboxClient.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuillboxClient_Config><General>"
           "<ClientName>bench</ClientName><GlobalKey>" +
               std::string(kKey) + "</GlobalKey><ServerListenPort>" + std::to_string(relay.Port()) +
               "</ServerListenPort><ServerAddress>127.0.0.1</ServerAddress>"
               "</General><Project1>"
               "<Projectname>P</Projectname><Rootpath>" +
               client + "/root</Rootpath><Username>u</Username><Userpassword>" +
               quillbox::EncryptClientPassword("pw") +
               "</Userpassword></Project1></QuillboxClient_Config>\n";
    auto once = [&] {
        return RunProgram({QB_CLIENT_BINARY, "--headless", "--once", "--workdir", client},
                          client + "/stderr.txt")
            .seconds;
    };
    const double first = once();
    // A cycle without change: a server that answers listings by difference knows the client's
    // listing from here on.
    relay.Reset();
    const double still = once();
    const std::uint64_t stillBytes = relay.Bytes();

    // One file changes on the server's disk.
    const std::string changed = FilePath(root, n / 2);
    const double cpuBefore = CpuSeconds(server);
    const auto changedAt = Clock::now();
    std::ofstream(changed, std::ios::binary | std::ios::app) << "changed";
    quillbox::platform::fs::SetLastWriteTime(changed, kT0 + kHour);
    const std::string shown =
        "<TimeLow>" + std::to_string(static_cast<std::uint32_t>(kT0 + kHour)) + "</TimeLow>";
    // The result is read only once it was replaced, so that reading it costs no time here.
    fs::file_time_type last = fs::last_write_time(result);
    const bool seen = WaitFor(
        [&] {
            std::error_code ec;
            const auto now = fs::last_write_time(result, ec);
            if (ec || now == last) {
                return false;
            }
            last = now;
            return Read(result).find(shown) != std::string::npos;
        },
        60000);
    const double toResult = std::chrono::duration<double>(Clock::now() - changedAt).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double updateCpu = CpuSeconds(server) - cpuBefore;

    relay.Reset();
    const double cycleCpuBefore = CpuSeconds(server);
    const double cycle = once();
    const double cycleCpu = CpuSeconds(server) - cycleCpuBefore;
    const bool arrived =
        Read(client + "/root/" + fs::relative(changed, root).string()) == "xchanged";
    std::printf(
        "%9d files: full walk at start %.2f s (server CPU %.2f s); first client cycle %.2f s, "
        "one without change %.2f s (%llu bytes on the wire)\n"
        "           one file changed on the server's disk: in the result after %.3f s%s, server "
        "CPU %.3f s\n"
        "           the client's cycle that takes it: %.2f s, %llu bytes on the wire, server CPU "
        "%.3f s%s\n",
        n, walkSeconds, walkCpu, first, still, static_cast<unsigned long long>(stillBytes),
        toResult, seen ? "" : " (NOT SEEN)", updateCpu, cycle,
        static_cast<unsigned long long>(relay.Bytes()), cycleCpu, arrived ? "" : " (NOT ARRIVED)");
    if (!arrived || stillBytes == 0) {
        // What the client said, to see why.
        const std::string log = Read(client + "/stderr.txt");
        std::printf("client's output (end):\n%s\n",
                    log.substr(log.size() > 3000 ? log.size() - 3000 : 0).c_str());
    }
    std::fflush(stdout);
    serverProcess.Stop();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes{10'000, 100'000, 1'000'000};
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--files") == 0) {
            sizes = quillbox::bench::NumberList(argv[i + 1]);
        }
    }
    for (int n : sizes) {
        RunSize(n);
    }
    return 0;
}
