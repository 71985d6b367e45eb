// Quillbox's own protocol against an rsync daemon, whole processes, in the same run and on the
// same data: through a proxy that delays each direction by R/2 (R = 10 and 40 ms) a first
// download of 500 files of 1-8 KiB and a 256 MiB incompressible file down and up; on loopback
// a 1 GiB incompressible file each way and the first download of 20,000 small files. The client
// runs with its defaults (`--headless --once`), so over the own protocol. Each side's files are
// read once before its run, so that both start from the page cache. Prints every figure and
// its goal; asserts nothing. Run by hand:
//   OwnProtocolBench [--rtt 10,40] [--small N] [--big MiB] [--huge MiB] [--many N]
//                    [--skip-loopback] [--only CASES]
// CASES: a comma-separated choice of small, big-down, big-up, huge-down, huge-up, many.
// QB_BENCH_SERVER and QB_BENCH_CLIENT name other builds of the programs to measure.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchOptions.h"
#include "BenchProcess.h"
#include "BenchServerFolder.h"
#include "DelayProxy.h"
#include "common/crypto/Credentials.h"
#include "platform/FileSystem.h"
#include "platform/Tcp.h"
#include "support/Loopback.h"
#include "support/TempDir.h"

#if defined(QB_SERVER_BINARY) && defined(QB_CLIENT_BINARY)

namespace {

using quillbox::bench::Accepts;
using quillbox::bench::DelayProxy;
using quillbox::bench::Process;
using quillbox::bench::Program;
using quillbox::bench::Run;
using quillbox::bench::RunProgram;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quillbox::platform::FileTime;
using quillbox::platform::TcpSocket;

constexpr const char* kKey = "own-bench-key";
constexpr FileTime kT0 = 133'000'000'000'000'000ULL;

void WriteFile(const std::string& path, const std::string& content, FileTime time) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
    quillbox::platform::fs::SetLastWriteTime(path, time);
}

// n files of 1-8 KiB, half text and half random bytes, 100 to a folder.
void SmallFiles(const std::string& root, int n, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<int> size(1024, 8192);
    for (int i = 0; i < n; ++i) {
        std::string content(static_cast<std::size_t>(size(rng)), 'a');
        for (std::size_t k = 0; k < content.size(); ++k) {
            content[k] = i % 2 == 0 ? static_cast<char>(rng()) : "report line 0123456789\n"[k % 23];
        }
        WriteFile(root + "/d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".txt",
                  content, kT0 + static_cast<FileTime>(i));
    }
}

void RandomFile(const std::string& path, std::uint64_t bytes, unsigned seed) {
    fs::create_directories(fs::path(path).parent_path());
    std::mt19937_64 rng(seed);
    std::vector<std::uint64_t> block(1u << 17);
    std::ofstream out(path, std::ios::binary);
    for (std::uint64_t done = 0; done < bytes;) {
        for (auto& w : block) {
            w = rng();
        }
        const std::uint64_t take = std::min<std::uint64_t>(bytes - done, block.size() * 8);
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(take));
        done += take;
    }
    out.close();
    quillbox::platform::fs::SetLastWriteTime(path, kT0);
}

// Reads every file below root, so that the program about to read them finds them in the page
// cache: on a machine short of memory the copy written first may have been evicted, and each
// side should start alike.
void ReadThrough(const std::string& root) {
    std::vector<char> buffer(1u << 20);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
            }
        }
    }
}

class Server {
  public:
    Server(const std::string& work, int port) : work_(work), port_(port) {
        quillbox::bench::WriteServerFolder(work, port, kKey);
    }
    std::string Root() const { return work_ + "/Rootfolder/P"; }
    bool Start() {
        if (!process_.Start(
                {Program("QB_BENCH_SERVER", QB_SERVER_BINARY), "--headless", "--workdir", work_},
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

  private:
    std::string work_;
    int port_;
    Process process_;
};

Run QuillboxOnce(const std::string& work, int port) {
    fs::create_directories(fs::path(work) / "Config");
    fs::create_directories(fs::path(work) / "root");
    if (!fs::exists(fs::path(work) / "Config/QuillboxClient.xml")) {
        std::ofstream(fs::path(work) / "Config/QuillboxClient.xml")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuillboxClient_Config><General>"
               "<ClientName>bench</ClientName><GlobalKey>"
            << kKey << "</GlobalKey><LogLevel>Error</LogLevel><ServerListenPort>" << port
            << "</ServerListenPort><ServerAddress>127.0.0.1</ServerAddress></General>"
               "<Project1><Projectname>P</Projectname><Rootpath>"
            << work + "/root"
            << "</Rootpath><Username>u</Username><Userpassword>"
            << quillbox::EncryptClientPassword("pw")
            << "</Userpassword></Project1></QuillboxClient_Config>\n";
    }
    return RunProgram(
        {Program("QB_BENCH_CLIENT", QB_CLIENT_BINARY), "--headless", "--once", "--workdir", work},
        work + "/stderr.txt");
}

// An rsync daemon on a loopback port with the modules "down" and "up" below base.
class RsyncDaemon {
  public:
    explicit RsyncDaemon(const std::string& base) : base_(base), port_(quillbox::test::FreePort()) {
        fs::create_directories(base + "/down");
        fs::create_directories(base + "/up");
        std::ofstream(base + "/rsyncd.conf")
            << "use chroot = false\nuid = " << ::getuid() << "\ngid = " << ::getgid()
            << "\npid file = " << base << "/rsyncd.pid\n[down]\npath = " << base
            << "/down\nread only = false\n[up]\npath = " << base << "/up\nread only = false\n";
        started_ =
            daemon_.Start({"rsync", "--daemon", "--no-detach", "--config=" + base + "/rsyncd.conf",
                           "--port=" + std::to_string(port_), "--address=127.0.0.1"},
                          base + "/rsyncd.log") &&
            Accepts(port_);
    }
    bool Started() const { return started_; }
    int Port() const { return port_; }
    std::string Down() const { return base_ + "/down"; }
    Run Get(int port, const std::string& into) const {
        return RunProgram(
            {"rsync", "-a", "rsync://127.0.0.1:" + std::to_string(port) + "/down/", into + "/"},
            base_ + "/rsync.log");
    }
    Run Put(int port, const std::string& from) const {
        return RunProgram(
            {"rsync", "-a", from + "/", "rsync://127.0.0.1:" + std::to_string(port) + "/up/"},
            base_ + "/rsync.log");
    }

  private:
    std::string base_;
    int port_;
    Process daemon_;
    bool started_ = false;
};

struct Goal {
    std::string text;
    bool met;
};
std::vector<Goal> goals;

// Times (lower is better): Quillbox at most limit times rsync.
void Compare(const std::string& what, const Run& q, const Run& r, double limit) {
    const double ratio = r.seconds > 0 ? q.seconds / r.seconds : 0;
    char line[256];
    std::snprintf(line, sizeof line,
                  "%-44s Quillbox %7.2f s (exit %d)  rsync %7.2f s (exit %d)  "
                  "%5.2fx (goal <= %.1fx)",
                  what.c_str(), q.seconds, q.exitCode, r.seconds, r.exitCode, ratio, limit);
    std::printf("%s\n", line);
    goals.push_back({line, q.exitCode == 0 && ratio <= limit});
}

// Rates: Quillbox at least limit times rsync's rate.
void CompareRate(const std::string& what, double mib, const Run& q, const Run& r, double limit) {
    const double qRate = q.seconds > 0 ? mib / q.seconds : 0;
    const double rRate = r.seconds > 0 ? mib / r.seconds : 0;
    const double ratio = rRate > 0 ? qRate / rRate : 0;
    char line[256];
    std::snprintf(line, sizeof line,
                  "%-44s Quillbox %8.1f MiB/s (exit %d)  rsync %8.1f MiB/s  "
                  "%5.2fx (goal >= %.1fx)",
                  what.c_str(), qRate, q.exitCode, rRate, ratio, limit);
    std::printf("%s\n", line);
    goals.push_back({line, q.exitCode == 0 && ratio >= limit});
}

struct Options {
    std::vector<int> rtts{10, 40};
    int small = 500;
    int bigMiB = 256;
    int hugeMiB = 1024;
    int many = 20'000;
    bool loopback = true;
    std::vector<std::string> only;  // empty: every case

    bool Runs(const std::string& name) const {
        return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
    }
};

// A fresh server with the files made by fill, the rsync daemon's "down" module with the same.
struct Scene {
    quillbox::test::TempDir dir;
    int port = quillbox::test::FreePort();
    std::unique_ptr<Server> server;
    std::unique_ptr<RsyncDaemon> rsync;
    bool ok = false;
    explicit Scene(const std::function<void(const std::string&)>& fill) {
        server = std::make_unique<Server>(dir / "server", port);
        rsync = std::make_unique<RsyncDaemon>(dir / "rsync");
        fill(server->Root());
        fill(rsync->Down());
        ok = rsync->Started() && server->Start();
        if (!ok) {
            std::printf("the server or the rsync daemon did not start (%s)\n", dir.path().c_str());
        }
    }
};

void Downloads(const std::string& what, const std::function<void(const std::string&)>& fill,
               std::optional<int> rtt, double mib, double limit, bool rate) {
    Scene s(fill);
    if (!s.ok) {
        return;
    }
    std::unique_ptr<DelayProxy> toServer, toRsync;
    int serverPort = s.port, rsyncPort = s.rsync->Port();
    if (rtt) {
        toServer = std::make_unique<DelayProxy>(s.port, *rtt);
        toRsync = std::make_unique<DelayProxy>(s.rsync->Port(), *rtt);
        serverPort = toServer->Port();
        rsyncPort = toRsync->Port();
    }
    ReadThrough(s.server->Root());
    const Run q = QuillboxOnce(s.dir / "client", serverPort);
    fs::create_directories(s.dir / "rsync-client");
    ReadThrough(s.rsync->Down());
    const Run r = s.rsync->Get(rsyncPort, s.dir / "rsync-client");
    const std::string label = what + (rtt ? " R=" + std::to_string(*rtt) + "ms" : " loopback");
    rate ? CompareRate(label, mib, q, r, limit) : Compare(label, q, r, limit);
}

void Uploads(const std::string& what, std::uint64_t bytes, std::optional<int> rtt, double limit) {
    Scene s([](const std::string&) {});
    if (!s.ok) {
        return;
    }
    std::unique_ptr<DelayProxy> toServer, toRsync;
    int serverPort = s.port, rsyncPort = s.rsync->Port();
    if (rtt) {
        toServer = std::make_unique<DelayProxy>(s.port, *rtt);
        toRsync = std::make_unique<DelayProxy>(s.rsync->Port(), *rtt);
        serverPort = toServer->Port();
        rsyncPort = toRsync->Port();
    }
    // The client's first cycle with an empty server pins it and finds nothing to do.
    QuillboxOnce(s.dir / "client", serverPort);
    RandomFile(s.dir / "client/root/big.bin", bytes, 7);
    RandomFile(s.dir / "rsync-source/big.bin", bytes, 7);
    ReadThrough(s.dir / "client/root");
    const Run q = QuillboxOnce(s.dir / "client", serverPort);
    ReadThrough(s.dir / "rsync-source");
    const Run r = s.rsync->Put(rsyncPort, s.dir / "rsync-source");
    const std::string label = what + (rtt ? " R=" + std::to_string(*rtt) + "ms" : " loopback");
    CompareRate(label, static_cast<double>(bytes) / (1u << 20), q, r, limit);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (opt == "--rtt") {
            o.rtts = quillbox::bench::NumberList(value);
            ++i;
        } else if (opt == "--small") {
            o.small = std::atoi(value), ++i;
        } else if (opt == "--big") {
            o.bigMiB = std::atoi(value), ++i;
        } else if (opt == "--huge") {
            o.hugeMiB = std::atoi(value), ++i;
        } else if (opt == "--many") {
            o.many = std::atoi(value), ++i;
        } else if (opt == "--skip-loopback") {
            o.loopback = false;
        } else if (opt == "--only") {
            o.only = quillbox::bench::NameList(value);
            ++i;
        }
    }
    if (std::system("command -v rsync > /dev/null 2>&1") != 0) {
        std::printf("rsync is not installed (scripts/install-deps installs it)\n");
        return 1;
    }
    const std::uint64_t big = static_cast<std::uint64_t>(o.bigMiB) << 20;
    const std::uint64_t huge = static_cast<std::uint64_t>(o.hugeMiB) << 20;
    for (int rtt : o.rtts) {
        if (o.Runs("small")) {
            Downloads(
                "first download, " + std::to_string(o.small) + " files of 1-8 KiB",
                [&](const std::string& root) { SmallFiles(root, o.small, 1); }, rtt, 0, 2.0, false);
        }
        if (o.Runs("big-down")) {
            Downloads(
                "download of " + std::to_string(o.bigMiB) + " MiB random",
                [&](const std::string& root) { RandomFile(root + "/big.bin", big, 3); }, rtt,
                o.bigMiB, 0.8, true);
        }
        if (o.Runs("big-up")) {
            Uploads("upload of " + std::to_string(o.bigMiB) + " MiB random", big, rtt, 0.8);
        }
    }
    if (o.loopback) {
        if (o.Runs("huge-down")) {
            Downloads(
                "download of " + std::to_string(o.hugeMiB) + " MiB random",
                [&](const std::string& root) { RandomFile(root + "/huge.bin", huge, 5); },
                std::nullopt, o.hugeMiB, 0.5, true);
        }
        if (o.Runs("huge-up")) {
            Uploads("upload of " + std::to_string(o.hugeMiB) + " MiB random", huge, std::nullopt,
                    0.5);
        }
        if (o.Runs("many")) {
            Downloads(
                "first download, " + std::to_string(o.many) + " files of 1-8 KiB",
                [&](const std::string& root) { SmallFiles(root, o.many, 2); }, std::nullopt, 0, 1.5,
                false);
        }
    }
    std::printf("\nGoals:\n");
    for (const Goal& g : goals) {
        std::printf("  %-8s %s\n", g.met ? "met" : "NOT MET", g.text.c_str());
    }
    return 0;
}

#else
int main() {
    return 0;
}
#endif
