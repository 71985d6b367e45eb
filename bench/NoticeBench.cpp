// Change notices with the real programs and their default settings, in one run: how long a file
// saved at running client A takes to be complete at running client B (over loopback and through
// a proxy that delays each direction by 5 ms, a 10 ms round trip), and a file placed in the
// server's tree to reach a client; then many subscribed idle connections on one server (made
// here, as a load program would): the server's RSS and CPU at rest, and the time a change takes
// to reach every one of them. Prints every figure and its goal; asserts nothing. Run by hand:
//   NoticeBench [--trials 50] [--idle 1000] [--placed 5]
// QB_BENCH_SERVER and QB_BENCH_CLIENT name other builds of the programs to measure.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BenchProcess.h"
#include "DelayProxy.h"
#include "common/crypto/Credentials.h"
#include "platform/OpenFileLimit.h"
#include "platform/Poller.h"
#include "platform/Tcp.h"
#include "protocol/own/FrameChannel.h"
#include "protocol/own/Payload.h"
#include "protocol/own/TcpSocketTransport.h"
#include "protocol/own/TlsConnection.h"
#include "support/Loopback.h"
#include "support/ServerConfigXml.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
namespace own = quillbox::protocol::own;
using quillbox::bench::DelayProxy;
using quillbox::platform::TcpSocket;
using Clock = std::chrono::steady_clock;
using quillbox::bench::CpuSeconds;
using quillbox::bench::Process;
using quillbox::bench::Program;
using quillbox::bench::RssMiB;

constexpr const char* kKey = "notice-bench-key";

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class Server {
  public:
    explicit Server(const std::string& work) : work_(work) {
        fs::create_directories(fs::path(work) / "Config");
        fs::create_directories(fs::path(work) / "Rootfolder/P");
        std::ofstream(fs::path(work) / "Config/QuillboxServer.xml")
            << quillbox::test::ServerConfigXml(
                   "<GlobalKey>" + std::string(kKey) + "</GlobalKey><TCPIPListenPort>" +
                       std::to_string(port_) +
                       "</TCPIPListenPort><CustomerInstallation>true</CustomerInstallation>",
                   quillbox::test::ProjectXml(1, "P", "u", "pw"));
    }
    bool Start() {
        if (!process_.Start(
                {Program("QB_BENCH_SERVER", QB_SERVER_BINARY), "--headless", "--workdir", work_},
                work_ + "/stderr.txt") ||
            !quillbox::test::WaitUntilServing(port_, 2000)) {
            return false;
        }
        for (int i = 0; i < 6000 && !fs::exists(work_ + "/Config/Scanresult_P_u.xml"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return fs::exists(work_ + "/Config/Scanresult_P_u.xml");
    }
    std::string Root() const { return work_ + "/Rootfolder/P"; }
    int Port() const { return port_; }
    pid_t Pid() const { return process_.Pid(); }

  private:
    std::string work_;
    int port_ = quillbox::test::FreePort();
    Process process_;
};

// A client working folder with the settings setup writes, against port.
std::string ClientConfig(const std::string& work, int port) {
    fs::create_directories(fs::path(work) / "Config");
    fs::create_directories(fs::path(work) / "root");
    std::ofstream(fs::path(work) / "Config/QuillboxClient.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuillboxClient_Config><General>"
           "<ClientName>bench</ClientName><GlobalKey>"
        << kKey << "</GlobalKey><ServerListenPort>" << port
        << "</ServerListenPort><ServerAddress>127.0.0.1</ServerAddress></General>"
           "<Project1><Projectname>P</Projectname><Rootpath>"
        << work + "/root"
        << "</Rootpath><Username>u</Username><Userpassword>"
        << quillbox::EncryptClientPassword("pw") << "</Userpassword></Project1>"
        << "</QuillboxClient_Config>\n";
    return work + "/root";
}

bool Complete(const std::string& path, std::size_t size) {
    std::error_code ec;
    return fs::exists(path, ec) && fs::file_size(path, ec) == size;
}

// Seconds until path is complete, none after limit seconds.
std::optional<double> Until(const std::string& path, std::size_t size, Clock::time_point start,
                            double limit) {
    while (!Complete(path, size)) {
        if (Since(start) > limit) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Since(start);
}

std::string Percentiles(std::vector<double> s, int missed) {
    if (s.empty()) {
        return "no trial arrived";
    }
    std::sort(s.begin(), s.end());
    const auto at = [&](double q) {
        return s[std::min(s.size() - 1,
                          static_cast<std::size_t>(q * static_cast<double>(s.size())))];
    };
    char text[200];
    std::snprintf(text, sizeof text, "median %.2f s, p95 %.2f s, max %.2f s (%zu trials%s)",
                  at(0.5), at(0.95), s.back(), s.size(),
                  missed > 0 ? (", " + std::to_string(missed) + " missed").c_str() : "");
    return text;
}

void Write(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Files saved at A until complete at B, A and B running clients of server (through rtt).
void Propagation(Server& server, int trials, int rttMs) {
    quillbox::test::TempDir a, b;
    std::unique_ptr<DelayProxy> proxy;
    int port = server.Port();
    if (rttMs > 0) {
        proxy = std::make_unique<DelayProxy>(server.Port(), rttMs);
        port = proxy->Port();
    }
    const std::string rootA = ClientConfig(a.path(), port);
    const std::string rootB = ClientConfig(b.path(), port);
    Process clientA, clientB;
    const std::string client = Program("QB_BENCH_CLIENT", QB_CLIENT_BINARY);
    clientA.Start({client, "--headless", "--workdir", a.path()}, a.path() + "/stderr.txt");
    clientB.Start({client, "--headless", "--workdir", b.path()}, b.path() + "/stderr.txt");
    std::this_thread::sleep_for(std::chrono::seconds(3));  // first cycles and subscriptions
    std::vector<double> seconds;
    int missed = 0;
    const std::string tag = "r" + std::to_string(rttMs) + "-";
    for (int i = 0; i < trials; ++i) {
        const std::string name = tag + std::to_string(i) + ".txt";
        const std::string content(1024 + static_cast<std::size_t>(i), 'x');
        const auto start = Clock::now();
        Write(rootA + "/" + name, content);
        if (const auto took = Until(rootB + "/" + name, content.size(), start, 30)) {
            seconds.push_back(*took);
        } else {
            ++missed;
        }
    }
    std::printf("A to B, %s: %s; goal p95 under 5 s\n",
                rttMs > 0 ? ("10 ms round trip" + std::string()).c_str() : "loopback",
                Percentiles(seconds, missed).c_str());
    // Placed on the server's disk: reaches a client through the server's own noticing of it.
    if (rttMs == 0) {
        std::vector<double> placed;
        int placedMissed = 0;
        const int count = std::max(1, trials / 10);
        for (int i = 0; i < count; ++i) {
            const std::string name = "placed-" + std::to_string(i) + ".txt";
            const std::string content(2048 + static_cast<std::size_t>(i), 'p');
            const auto start = Clock::now();
            Write(server.Root() + "/" + name, content);
            if (const auto took = Until(rootB + "/" + name, content.size(), start, 60)) {
                placed.push_back(*took);
            } else {
                ++placedMissed;
            }
        }
        std::printf("placed on the server to a client: %s; goal under 5 s\n",
                    Percentiles(placed, placedMissed).c_str());
    }
}

// One subscribed idle connection, as the client keeps it.
struct Idle {
    TcpSocket socket;
    std::unique_ptr<own::TcpSocketTransport> transport;
    std::unique_ptr<own::TlsConnection> tls;
    std::unique_ptr<own::FrameChannel> frames;

    bool Subscribe(int port, const std::shared_ptr<own::TlsContext>& context) {
        if (!socket.Create() || !socket.Connect("127.0.0.1", port)) {
            return false;
        }
        transport = std::make_unique<own::TcpSocketTransport>(socket);
        tls = std::make_unique<own::TlsConnection>(context, *transport);
        if (tls->Connect("", 10000).empty()) {
            return false;
        }
        frames = std::make_unique<own::FrameChannel>(*tls);
        own::PayloadWriter hello;
        hello.U16(1).U32(own::kFeatureNotices);
        own::FrameHeader header;
        if (!frames->Send(own::FrameType::Hello, 0, 1, hello.Data()) ||
            frames->Read(header, 10000) != own::FrameChannel::ReadStatus::Frame) {
            return false;
        }
        own::PayloadWriter subscribe;
        subscribe.Str("idle").Str(kKey).U16(1).Str("P").Str("u").Str("pw");
        if (!frames->Send(own::FrameType::Subscribe, 0, 2, subscribe.Data()) ||
            frames->Read(header, 30000) != own::FrameChannel::ReadStatus::Frame ||
            header.type != own::FrameType::Result) {
            return false;
        }
        own::PayloadReader result(frames->Payload());
        return result.U8() == 0;
    }
};

void IdleSubscriptions(int count) {
    quillbox::test::TempDir work;
    Server server(work.path());
    if (!server.Start()) {
        std::printf("idle subscriptions: the server did not start\n");
        return;
    }
    // For this program's own connections, once the server has started with the limit it was
    // given: the server raises its own.
    quillbox::platform::RaiseOpenFileLimit();
    std::string error;
    const auto context = own::TlsContext::ForClient(false, error);
    const double rssBefore = RssMiB(server.Pid());
    std::vector<std::unique_ptr<Idle>> idle;
    const auto made = Clock::now();
    for (int i = 0; i < count; ++i) {
        // From one address, under the server's default of 20 new connections a second.
        std::this_thread::sleep_until(made + std::chrono::milliseconds(i * 1000 / 18));
        auto one = std::make_unique<Idle>();
        if (!one->Subscribe(server.Port(), context)) {
            std::printf("idle subscriptions: subscription %d failed\n", i + 1);
            break;
        }
        idle.push_back(std::move(one));
    }
    const double makeSeconds = Since(made);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double cpuBefore = CpuSeconds(server.Pid());
    const auto rest = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double cpuPerSecond = (CpuSeconds(server.Pid()) - cpuBefore) / Since(rest);
    const double rss = RssMiB(server.Pid());
    std::printf(
        "%zu idle subscriptions (made in %.1f s): server RSS %.1f MiB (%.1f MiB before "
        "them), CPU at rest %.4f s per second; goal RSS under 200 MiB\n",
        idle.size(), makeSeconds, rss, rssBefore, cpuPerSecond);

    // A change by a client run, then every subscription's NOTICE.
    quillbox::test::TempDir changer;
    const std::string root = ClientConfig(changer.path(), server.Port());
    Write(root + "/change.txt", "a change");
    Process once;
    const auto start = Clock::now();
    once.Start({Program("QB_BENCH_CLIENT", QB_CLIENT_BINARY), "--headless", "--once", "--workdir",
                changer.path()},
               changer.path() + "/stderr.txt");
    once.Wait();
    const double clientSeconds = Since(start);
    quillbox::platform::Poller poller;
    for (std::size_t i = 0; i < idle.size(); ++i) {
        poller.Add(idle[i]->socket.Descriptor(), i + 1);
    }
    std::set<std::size_t> heard;
    std::vector<quillbox::platform::Poller::Ready> ready;
    while (heard.size() < idle.size() && Since(start) < 60) {
        poller.Wait(100, ready);
        for (const auto& r : ready) {
            if (r.key == 0) {
                continue;
            }
            Idle& one = *idle[r.key - 1];
            own::FrameHeader header;
            while (one.frames->Read(header, 1000) == own::FrameChannel::ReadStatus::Frame) {
                if (header.type == own::FrameType::Notice) {
                    heard.insert(r.key);
                }
                if (!one.tls->Buffered()) {
                    break;
                }
            }
        }
    }
    std::printf(
        "a change reached %zu of %zu subscriptions %.2f s after the changing client "
        "started (its run took %.2f s); goal every one within 10 s\n",
        heard.size(), idle.size(), Since(start), clientSeconds);
}

int Option(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return std::atoi(argv[i + 1]);
        }
    }
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const int trials = Option(argc, argv, "--trials", 50);
    const int idle = Option(argc, argv, "--idle", 1000);
    {
        quillbox::test::TempDir work;
        Server server(work.path());
        if (!server.Start()) {
            std::printf("the server did not start\n");
            return 1;
        }
        Propagation(server, trials, 0);
        Propagation(server, trials, 10);
    }
    IdleSubscriptions(idle);
    return 0;
}
