// The real QuillboxServer and two real QuillboxClient programs run with --once, step by step
// through the situations of a synchronisation; and a download cut off by killing the server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "client/scan/ScanResultIndex.h"
#include "common/crypto/Credentials.h"
#include "e2e/RealServerTest.h"
#include "platform/FileSystem.h"
#include "platform/WriteLockProbe.h"
#include "support/Occurrences.h"

#ifndef QB_CLIENT_BINARY
#error "QB_CLIENT_BINARY must name the client program"
#endif

namespace quillbox::client {
namespace {

namespace fs = std::filesystem;
using platform::FileTime;

constexpr FileTime T = 133000000000000000ull;  // a time in 2022

class Client {
  public:
    Client(int port, const std::string& key, std::string filters = {}, int pauseMs = 0) {
        fs::create_directories(root());
        dir_.Write("Config/QuillboxClient.xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuillboxClient_Config><General>"
                   "<ClientName>ws</ClientName><GlobalKey>" +
                       key + "</GlobalKey><LogLevel>Info</LogLevel><ServerListenPort>" +
                       std::to_string(port) +
                       "</ServerListenPort><ServerAddress>127.0.0.1</ServerAddress>"
                       "<ExchangePauseMs>" +
                       std::to_string(pauseMs) + "</ExchangePauseMs>" +
                       // The pause paces the old wire only: a test that needs a slow transfer
                       // speaks it.
                       (pauseMs > 0 ? "<OlderServer>TRUE</OlderServer>" : "") +
                       "</General><Project1><Projectname>P</Projectname>"
                       "<Rootpath>" +
                       root() + "</Rootpath><Username>u</Username><Userpassword>" +
                       EncryptClientPassword("pw") + "</Userpassword>" + filters +
                       "</Project1></QuillboxClient_Config>\n");
    }
    std::string root() const { return dir_ / "root"; }
    std::string Dir() const { return dir_.path(); }
    bool Start() {
        return process_.Start(QB_CLIENT_BINARY, {"--headless", "--once", "--workdir", dir_.path()},
                              dir_ / "stderr.txt");
    }
    int Wait() { return process_.Wait(); }
    int Run() { return Start() ? Wait() : -1; }
    std::string Log() const { return dir_.Read("stderr.txt"); }
    int Count(const std::string& text) const { return quillbox::test::Occurrences(Log(), text); }

  private:
    quillbox::test::TempDir dir_;
    quillbox::test::ServerProcess process_;
};

void Put(const std::string& root, const std::string& rel, const std::string& content, FileTime t) {
    const fs::path p = fs::path(root) / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    ASSERT_TRUE(platform::fs::SetLastWriteTime(p.string(), t));
}
std::string Read(const std::string& root, const std::string& rel) {
    std::ifstream in(fs::path(root) / rel, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<missing>";
}
FileTime TimeOf(const std::string& root, const std::string& rel) {
    return platform::fs::GetLastWriteTime((fs::path(root) / rel).string()).value_or(0);
}

class ClientEndToEnd : public quillbox::test::RealServerTest {
  protected:
    void SetUp() override {
        fs::create_directories(dir_ / "Rootfolder/P");
        server_root_ = dir_ / "Rootfolder/P";
    }
    void Start() {
        StartServer(
            Config("<LogLevel>Info</LogLevel><ScanIntervallProjects>60"
                   "</ScanIntervallProjects>",
                   Project(1, "P", "u", "pw")));
    }
    // The server rescans after a log-out that changed files: wait until its result says so.
    bool ServerLists(const std::string& name, bool present = true) {
        return Eventually([&] {
            const std::string text = dir_.Read("Config/Scanresult_P_u.xml");
            return !text.empty() && (text.find(">" + name + "<") != std::string::npos) == present;
        });
    }
    // The server's result for the user shows the file with this time (its next client sees it).
    bool ServerListsAt(const std::string& folder, const std::string& file, FileTime t) {
        return Eventually([&] {
            ScanResultIndex index;
            return index.Load(dir_ / "Config/Scanresult_P_u.xml") &&
                   index.FindTime(folder, file) == t;
        });
    }
    std::string server_root_;
};

TEST_F(ClientEndToEnd, TheSituationsOfASynchronisation) {
    Put(server_root_, "S.txt", "server", T);
    Put(server_root_, "Docs/Deep/d.txt", "deep", T);
    Start();
    ASSERT_TRUE(ServerLists("S.txt"));
    Client a(port_, kGlobalKey,
             "<FilterFolder1>Temp</FilterFolder1><FilterFile1>.bak</FilterFile1>");
    Client b(port_, kGlobalKey);
    Put(a.root(), "a.txt", "from a", T);

    struct Row {
        std::string situation;
        std::function<void()> act;
        std::function<void()> check;
    };
    const FileTime lowBig = (FileTime{30900000} << 32) | 0xFFFFFFF0u;
    const FileTime highBig = (FileTime{30900001} << 32) | 0x00000010u;
    quillbox::test::ServerProcess holder;
    const std::vector<Row> rows = {
        {"first cycle without .old files: each side gets what it lacks, nothing is deleted",
         [&] {
             ASSERT_EQ(a.Run(), 0) << a.Log();
             ASSERT_TRUE(ServerLists("a.txt"));
             ASSERT_EQ(b.Run(), 0) << b.Log();
         },
         [&] {
             for (const Client* c : {&a, &b}) {
                 EXPECT_EQ(Read(c->root(), "S.txt"), "server");
                 EXPECT_EQ(Read(c->root(), "Docs/Deep/d.txt"), "deep");  // two levels created
                 EXPECT_EQ(TimeOf(c->root(), "Docs/Deep/d.txt"), T);
                 EXPECT_EQ(Read(c->root(), "a.txt"), "from a");
                 EXPECT_FALSE(fs::exists(fs::path(c->root()) / "RootFolder"));
             }
             EXPECT_EQ(Read(server_root_, "a.txt"), "from a");  // in the root
             EXPECT_FALSE(fs::exists(fs::path(server_root_) / "RootFolder"));
         }},
        {"changed on one side",
         [&] {
             Put(a.root(), "a.txt", "a changed", T + 100);
             ASSERT_EQ(a.Run(), 0) << a.Log();
             ASSERT_TRUE(ServerListsAt("RootFolder", "a.txt", T + 100));
             ASSERT_EQ(b.Run(), 0) << b.Log();
         },
         [&] {
             EXPECT_EQ(Read(b.root(), "a.txt"), "a changed");
             EXPECT_EQ(TimeOf(b.root(), "a.txt"), T + 100);
         }},
        {"changed on both sides: the newer time wins",
         [&] {
             Put(a.root(), "S.txt", "older change", T + 200);
             Put(b.root(), "S.txt", "newer change", T + 300);
             ASSERT_EQ(a.Run(), 0) << a.Log();
             ASSERT_TRUE(ServerListsAt("RootFolder", "S.txt", T + 200));
             ASSERT_EQ(b.Run(), 0) << b.Log();
             ASSERT_TRUE(ServerListsAt("RootFolder", "S.txt", T + 300));
             ASSERT_EQ(a.Run(), 0) << a.Log();
         },
         [&] {
             for (const std::string& r : {a.root(), b.root(), server_root_}) {
                 EXPECT_EQ(Read(r, "S.txt"), "newer change") << r;
             }
         }},
        {"new on either side, in folders two levels deep",
         [&] {
             Put(a.root(), "N1/N2/na.txt", "new a", T);
             Put(b.root(), "M1/M2/nb.txt", "new b", T);
             ASSERT_EQ(a.Run(), 0) << a.Log();
             ASSERT_TRUE(ServerLists("na.txt"));
             ASSERT_EQ(b.Run(), 0) << b.Log();
             ASSERT_TRUE(ServerLists("nb.txt"));
             ASSERT_EQ(a.Run(), 0) << a.Log();
         },
         [&] {
             EXPECT_EQ(Read(b.root(), "N1/N2/na.txt"), "new a");
             EXPECT_EQ(Read(a.root(), "M1/M2/nb.txt"), "new b");
         }},
        {"deleted on either side",
         [&] {
             fs::remove(fs::path(a.root()) / "Docs/Deep/d.txt");
             fs::remove(fs::path(b.root()) / "a.txt");
             ASSERT_EQ(a.Run(), 0) << a.Log();
             ASSERT_TRUE(ServerLists("d.txt", false));
             ASSERT_EQ(b.Run(), 0) << b.Log();
             ASSERT_TRUE(ServerLists("a.txt", false));
             ASSERT_EQ(a.Run(), 0) << a.Log();
         },
         [&] {
             for (const std::string& r : {a.root(), b.root(), server_root_}) {
                 EXPECT_FALSE(fs::exists(fs::path(r) / "Docs/Deep/d.txt")) << r;
                 EXPECT_FALSE(fs::exists(fs::path(r) / "a.txt")) << r;
             }
             EXPECT_TRUE(b.Count("Project P: deleted local file Docs\\Deep\\d.txt") >= 1);
         }},
        {"deleted locally and changed on the server: the changed copy comes back",
         [&] {
             Put(b.root(), "N1/N2/na.txt", "changed by b", T + 500);
             ASSERT_EQ(b.Run(), 0) << b.Log();
             ASSERT_TRUE(ServerListsAt("N1\\N2", "na.txt", T + 500));
             fs::remove(fs::path(a.root()) / "N1/N2/na.txt");
             ASSERT_EQ(a.Run(), 0) << a.Log();
             ASSERT_EQ(b.Run(), 0) << b.Log();
         },
         [&] {
             for (const std::string& r : {a.root(), b.root(), server_root_}) {
                 EXPECT_EQ(Read(r, "N1/N2/na.txt"), "changed by b") << r;
             }
             EXPECT_EQ(TimeOf(a.root(), "N1/N2/na.txt"), T + 500);
         }},
        {"equal times with different sizes: nothing moves",
         [&] {
             Put(a.root(), "M1/M2/nb.txt", "another size entirely", T);
             ASSERT_EQ(a.Run(), 0) << a.Log();
         },
         [&] { EXPECT_EQ(Read(server_root_, "M1/M2/nb.txt"), "new b"); }},
        {"times compare high half first, low halves unsigned",
         [&] {
             Put(b.root(), "H.txt", "low half big", lowBig);
             ASSERT_EQ(b.Run(), 0) << b.Log();
             ASSERT_TRUE(ServerLists("H.txt"));
             ASSERT_EQ(a.Run(), 0) << a.Log();
             Put(a.root(), "H.txt", "high half big", highBig);
             ASSERT_EQ(a.Run(), 0) << a.Log();
             ASSERT_TRUE(ServerListsAt("RootFolder", "H.txt", highBig));
             ASSERT_EQ(b.Run(), 0) << b.Log();
         },
         [&] {
             EXPECT_EQ(Read(b.root(), "H.txt"), "high half big");
             EXPECT_EQ(TimeOf(b.root(), "H.txt"), highBig);
         }},
        {"filters hold on both sides, and ~ files never move",
         [&] {
             Put(a.root(), "Temp/t.txt", "filtered folder", T);
             Put(a.root(), "x.bak", "filtered file", T);
             Put(a.root(), "~lock.txt", "system", T);
             Put(b.root(), "Temp/b.txt", "b's temp", T);
             Put(b.root(), "y.bak", "b's bak", T);
             ASSERT_EQ(b.Run(), 0) << b.Log();
             ASSERT_TRUE(ServerLists("y.bak"));
             ASSERT_EQ(a.Run(), 0) << a.Log();
             ASSERT_EQ(b.Run(), 0) << b.Log();
         },
         [&] {
             EXPECT_FALSE(fs::exists(fs::path(server_root_) / "Temp/t.txt"));
             EXPECT_FALSE(fs::exists(fs::path(server_root_) / "x.bak"));
             EXPECT_FALSE(fs::exists(fs::path(server_root_) / "~lock.txt"));
             EXPECT_FALSE(fs::exists(fs::path(a.root()) / "Temp/b.txt"));
             EXPECT_FALSE(fs::exists(fs::path(a.root()) / "y.bak"));
             // a's filter did not delete b's files on the server
             EXPECT_EQ(Read(server_root_, "Temp/b.txt"), "b's temp");
             EXPECT_EQ(Read(b.root(), "y.bak"), "b's bak");
             for (const std::string& r : {a.root(), b.root()}) {
                 for (const auto& e : fs::recursive_directory_iterator(r)) {
                     const std::string name = e.path().filename().string();
                     // Beside the root's marker, which each client keeps for itself.
                     if (name.starts_with("~") && name != "~QuillboxRoot") {
                         EXPECT_EQ(e.path().string(), fs::path(a.root()) / "~lock.txt");
                     }
                 }
             }
         }},
        {"a locked file is skipped with its Warning",
         [&] {
             Put(b.root(), "S.txt", "while a is busy", T + 900);
             ASSERT_EQ(b.Run(), 0) << b.Log();
             ASSERT_TRUE(ServerListsAt("RootFolder", "S.txt", T + 900));
             const std::string target = (fs::path(a.root()) / "S.txt").string();
             ASSERT_TRUE(holder.Start("/usr/bin/flock", {"-o", target, "sleep", "30"},
                                      a.Dir() + "/holder.txt"));
             ASSERT_TRUE(
                 Eventually([&] { return platform::fs::CannotOpenExclusiveForWrite(target); }));
             ASSERT_EQ(a.Run(), 0) << a.Log();
         },
         [&] {
             EXPECT_EQ(Read(a.root(), "S.txt"), "newer change");
             // Only the step that would replace it opens it, once.
             EXPECT_EQ(a.Count("file RootFolder\\S.txt is locked, will be skipped"), 1) << a.Log();
             holder.Signal(SIGKILL);
             holder.Wait();
             ASSERT_EQ(a.Run(), 0) << a.Log();
             EXPECT_EQ(Read(a.root(), "S.txt"), "while a is busy");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.situation);
        row.act();
        if (HasFatalFailure()) {
            return;
        }
        row.check();
    }
}

TEST(ClientProgram, CommandLineAndExitCodes) {
    quillbox::test::TempDir dir;
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{}, 2, "--headless"},
        {{"--bogus"}, 2, "Usage: QuillboxClient"},
        {{"--headless", "--workdir"}, 2, "Usage: QuillboxClient"},
        {{"--headless", "--workdir", dir / "missing"}, 2, "working folder"},
        // no configuration: nothing can start, and the file is named
        {{"--headless", "--once", "--workdir", dir.path()},
         2,
         "QuillboxClient: cannot start: " + dir / "Config/QuillboxClient.xml" +
             ": the file does not exist\n"},
        {{"--headless", "--workdir", dir.path()},
         2,
         "QuillboxClient: cannot start: " + dir / "Config/QuillboxClient.xml" +
             ": the file does not exist\n"},
        {{"--help"}, 0, ""},
    };
    for (const Case& c : cases) {
        quillbox::test::ServerProcess p;
        ASSERT_TRUE(p.Start(QB_CLIENT_BINARY, c.args, dir / "out.txt"));
        EXPECT_EQ(p.Wait(), c.code) << c.args.size();
        EXPECT_NE(dir.Read("out.txt").find(c.says), std::string::npos) << dir.Read("out.txt");
    }
}

TEST_F(ClientEndToEnd, ADownloadCutOffByAKilledServerLeavesTheLocalFileAsItWas) {
    // Random content does not shrink in the archive, so the transfer takes many blocks.
    std::string big(3 * 1024 * 1024, '\0');
    std::uint32_t x = 12345;
    for (char& c : big) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    Put(server_root_, "big.bin", big, T + 10);
    Start();
    ASSERT_TRUE(ServerLists("big.bin"));
    Client a(port_, kGlobalKey, "", 1);
    Put(a.root(), "big.bin", "the local version", T);
    ASSERT_TRUE(a.Start());
    // The content arrives under a temporary name beside the file.
    const std::string partial = a.root() + "/~big.bin.part";
    ASSERT_TRUE(Eventually(
        [&] { return fs::exists(partial) && fs::file_size(partial) > 256 * 1024; }, 60000));
    server_.Signal(SIGKILL);
    server_.Wait();
    EXPECT_EQ(a.Wait(), 1);
    EXPECT_EQ(Read(a.root(), "big.bin"), "the local version");
    EXPECT_EQ(TimeOf(a.root(), "big.bin"), T);
    EXPECT_FALSE(fs::exists(partial));
}

}  // namespace
}  // namespace quillbox::client
