// What a cycle costs as the tree grows, with the real programs and their default settings: for
// trees of 10,000, 100,000 and 1,000,000 files (20 to a folder, the same on both sides) a first
// cycle, a cycle without changes and a cycle with one changed file, each a `--once` run of the
// client: its time and peak memory, the bytes on the wire (both directions, counted by a proxy
// that adds no delay) and the server's CPU time over the run and the two seconds after it (the
// server's own work after the upload). Goals: a changed file's cycle in the same order of time
// at every size and under 0.1 s at 1,000,000; the client's peak under 40 MiB. Prints, asserts
// nothing. Run by hand:   CycleCostBench [--sizes 10000,100000,1000000]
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

#include "BenchProcess.h"
#include "DelayProxy.h"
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

struct Figures {
    double seconds = 0;
    double peakMiB = 0;
    std::uint64_t bytes = 0;
    double serverCpu = 0;
    int exitCode = -1;
};

void Measure(int files) {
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
}

}  // namespace

int main(int argc, char** argv) {
    std::string sizes = "10000,100000,1000000";
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--sizes") == 0) {
            sizes = argv[i + 1];
        }
    }
    std::stringstream list(sizes);
    for (std::string size; std::getline(list, size, ',');) {
        Measure(std::stoi(size));
    }
    return 0;
}
