// The real QuillboxServer and a real, long-running QuillboxClient: changes travel without
// waiting for the interval (an hour here), a burst is one or two cycles, the client's own
// downloads and "~" files start none, SIGUSR1 synchronises at once, and --status tells the
// last outcome and, during a long transfer, the file under way. That a change starts no cycle
// is shown by a later change in a second project, Q: the client's trigger takes changes in
// order, so had the first one counted its cycle would have started first.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "client/status/ProjectStatus.h"
#include "common/crypto/Credentials.h"
#include "e2e/RealServerTest.h"
#include "support/Occurrences.h"

#ifndef QB_CLIENT_BINARY
#error "QB_CLIENT_BINARY must name the client program"
#endif

namespace quillbox::client {
namespace {

namespace fs = std::filesystem;

class LiveClient {
  public:
    LiveClient(int port, const std::string& key, int pauseMs = 0) {
        fs::create_directories(Root());
        fs::create_directories(dir_ / "q");
        dir_.Write("Config/QuillboxClient.xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuillboxClient_Config><General>"
                   "<ClientName>ws</ClientName><GlobalKey>" +
                       key +
                       "</GlobalKey><LogLevel>Info</LogLevel><ScanIntervallProjects>60"
                       // The cycles counted here are the change trigger's alone.
                       "</ScanIntervallProjects><ChangeNotices>FALSE</ChangeNotices>"
                       "<ServerListenPort>" +
                       std::to_string(port) +
                       "</ServerListenPort><ServerAddress>127.0.0.1</ServerAddress>"
                       "<ExchangePauseMs>" +
                       std::to_string(pauseMs) + "</ExchangePauseMs>" +
                       // The pause paces the old wire only: a test that needs a slow transfer
                       // speaks it.
                       (pauseMs > 0 ? "<OlderServer>TRUE</OlderServer>" : "") +
                       "</General><Project1><Projectname>P</Projectname>"
                       "<Rootpath>" +
                       Root() + "</Rootpath><Username>u</Username><Userpassword>" +
                       EncryptClientPassword("pw") + "</Userpassword></Project1>" +
                       "<Project2><Projectname>Q</Projectname><Rootpath>" + dir_ / "q" +
                       "</Rootpath><Username>u</Username><Userpassword>" +
                       EncryptClientPassword("pw") + "</Userpassword></Project2>" +
                       "</QuillboxClient_Config>\n");
    }
    ~LiveClient() { process_.Terminate(); }
    std::string Root() const { return dir_ / "root"; }
    std::string Dir() const { return dir_.path(); }
    bool Start(bool once = false) {
        std::vector<std::string> args{"--headless", "--workdir", dir_.path()};
        if (once) {
            args.push_back("--once");
        }
        return process_.Start(QB_CLIENT_BINARY, args, dir_ / "stderr.txt");
    }
    int RunOnce() { return Start(true) ? process_.Wait() : -1; }
    bool Signal(int sig) const { return process_.Signal(sig); }
    int Wait() { return process_.Wait(); }
    std::string Log() const { return dir_.Read("stderr.txt"); }
    int Count(const std::string& text) const { return quillbox::test::Occurrences(Log(), text); }
    int Cycles() const { return Count("project 'P' scan successful"); }
    int ChangeCycles() const { return Count("project 'P': files changed, synchronising"); }
    int SentinelCycles() const { return Count("project 'Q': files changed, synchronising"); }
    // A change in Q, and the cycle it starts: whatever P's changes before it would start has
    // started by then.
    bool Sentinel() {
        const int before = SentinelCycles();
        const fs::path p = fs::path(dir_ / "q") / ("sentinel" + std::to_string(before) + ".txt");
        std::ofstream(p) << "x";
        return quillbox::test::Eventually([&] { return SentinelCycles() > before; }, 30000);
    }
    ProjectStatus Status() const {
        return ParseStatus(dir_.Read("Config/Status_P.txt")).value_or(ProjectStatus{});
    }
    // What QuillboxClient --status prints for this client.
    std::string StatusReport() const {
        quillbox::test::ServerProcess p;
        if (!p.Start(QB_CLIENT_BINARY, {"--status", "--workdir", dir_.path()}, dir_ / "st.txt")) {
            return {};
        }
        return p.Wait() == 0 ? dir_.Read("st.txt") : "failed: " + dir_.Read("st.txt");
    }
    void Write(const std::string& rel, const std::string& content = "x") const {
        const fs::path p = fs::path(Root()) / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }

  private:
    quillbox::test::TempDir dir_;
    mutable quillbox::test::ServerProcess process_;
};

class LiveClientEndToEnd : public quillbox::test::RealServerTest {
  protected:
    void SetUp() override {
        fs::create_directories(dir_ / "Rootfolder/P");
        fs::create_directories(dir_ / "Rootfolder/Q");
        StartServer(
            Config("<LogLevel>Info</LogLevel><ScanIntervallProjects>60"
                   "</ScanIntervallProjects>",
                   Project(1, "P", "u", "pw") + Project(2, "Q", "u", "pw")));
    }
    std::string ServerRoot() const { return dir_ / "Rootfolder/P"; }
    bool OnServer(const std::string& rel) {
        return Eventually([&] { return fs::exists(fs::path(ServerRoot()) / rel); }, 30000);
    }
    int FilesOnServer(const std::string& folder) const {
        std::error_code ec;
        int n = 0;
        for (const auto& e : fs::directory_iterator(fs::path(ServerRoot()) / folder, ec)) {
            n += e.is_regular_file() ? 1 : 0;
        }
        return n;
    }
    // The server's result for the user lists the name (it rescans after a log-out that
    // changed files).
    bool ServerLists(const std::string& name) {
        return Eventually([&] {
            return dir_.Read("Config/Scanresult_P_u.xml").find(">" + name + "<") !=
                   std::string::npos;
        });
    }
    // The cycle under way has ended, and a cycle its own changes would start has started.
    static void Settle(LiveClient& c) {
        ASSERT_TRUE(Eventually([&] { return c.Status().state == ProjectState::Idle; }, 30000));
        ASSERT_TRUE(c.Sentinel()) << c.Log();
        ASSERT_TRUE(Eventually([&] { return c.Status().state == ProjectState::Idle; }, 30000));
    }
};

TEST_F(LiveClientEndToEnd, ChangesTravelAtOnceAndOnlyTheUsersChangesCount) {
    LiveClient a(port_, kGlobalKey);
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(Eventually([&] { return a.Cycles() == 1; }, 30000)) << a.Log();

    // Written into the root: on the server long before the hour's interval.
    a.Write("first.txt", "first");
    ASSERT_TRUE(OnServer("first.txt")) << a.Log();
    EXPECT_EQ(a.ChangeCycles(), 1);

    // A burst of 1,000 writes.
    const int before = a.ChangeCycles();
    for (int i = 0; i < 1000; ++i) {
        a.Write("Burst/f" + std::to_string(i) + ".txt", std::to_string(i));
    }
    ASSERT_TRUE(Eventually([&] { return FilesOnServer("Burst") == 1000; }, 60000)) << a.Log();
    Settle(a);
    const int burst = a.ChangeCycles() - before;
    EXPECT_GE(burst, 1);
    EXPECT_LE(burst, 2);

    // Another client's file, fetched by "synchronise now": the download starts nothing more,
    // and neither does a "~" file; the next file of the user's starts one cycle.
    LiveClient b(port_, kGlobalKey);
    b.Write("from-b.txt", "b's");
    ASSERT_EQ(b.RunOnce(), 0) << b.Log();
    ASSERT_TRUE(ServerLists("from-b.txt"));
    const int cycles = a.Cycles();
    const int changeCycles = a.ChangeCycles();
    ASSERT_TRUE(a.Signal(SIGUSR1));
    ASSERT_TRUE(Eventually([&] { return fs::exists(fs::path(a.Root()) / "from-b.txt"); }, 30000))
        << a.Log();
    EXPECT_EQ(a.Count("Synchronising every project now"), 1);
    Settle(a);
    a.Write("~lock.txt", "the system's");
    ASSERT_TRUE(a.Sentinel()) << a.Log();
    EXPECT_EQ(a.ChangeCycles(), changeCycles) << a.Log();
    a.Write("sentinel.txt");
    ASSERT_TRUE(OnServer("sentinel.txt")) << a.Log();
    Settle(a);
    EXPECT_EQ(a.ChangeCycles(), changeCycles + 1) << a.Log();
    EXPECT_EQ(a.Cycles(), cycles + 2) << a.Log();
    EXPECT_FALSE(fs::exists(fs::path(ServerRoot()) / "~lock.txt"));
    EXPECT_EQ(a.Count("project 'P': received file RootFolder\\from-b.txt (3 bytes)"), 1);

    const std::string report = a.StatusReport();
    EXPECT_NE(report.find("Project 'P': idle (client running, pid "), std::string::npos) << report;
    EXPECT_NE(report.find(", succeeded; sent 1, received 0, deleted 0"), std::string::npos)
        << report;
    ASSERT_TRUE(a.Signal(SIGTERM));
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_EQ(a.StatusReport().find("Project 'P': stopped (client not running)"), 0u);
}

TEST_F(LiveClientEndToEnd, StatusShowsTheFileOfALongTransfer) {
    // Random content does not shrink in the archive; the pause makes the upload take seconds.
    std::string big(6 * 1024 * 1024, '\0');
    std::uint32_t x = 2024;
    for (char& c : big) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    LiveClient a(port_, kGlobalKey, 1);
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(Eventually([&] { return a.Cycles() == 1; }, 30000)) << a.Log();
    a.Write("big.bin", big);
    // Part of the file sent: the status says which file and how far.
    ASSERT_TRUE(Eventually(
        [&] {
            const ProjectStatus s = a.Status();
            return s.state == ProjectState::Transferring && s.file == "RootFolder\\big.bin" &&
                   s.bytesDone > 0 && s.bytesDone < s.bytesTotal;
        },
        30000))
        << a.Log();
    const std::string during = a.StatusReport();
    EXPECT_NE(during.find("Project 'P': transferring (client running"), std::string::npos)
        << during;
    EXPECT_NE(during.find("  file RootFolder\\big.bin: "), std::string::npos) << during;
    EXPECT_NE(during.find(" of 6.0 MiB ("), std::string::npos) << during;
    EXPECT_NE(during.find("  this cycle: started "), std::string::npos) << during;

    ASSERT_TRUE(OnServer("big.bin"));
    ASSERT_TRUE(Eventually([&] { return a.Status().lastCounts.sent == 1; }, 30000));
    EXPECT_EQ(a.Count("project 'P': sent file RootFolder\\big.bin (6.0 MiB)"), 1) << a.Log();
    const std::string after = a.StatusReport();
    EXPECT_NE(after.find("succeeded; sent 1, received 0, deleted 0"), std::string::npos) << after;
}

}  // namespace
}  // namespace quillbox::client
