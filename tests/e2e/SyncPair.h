// A real QuillboxServer and a real QuillboxClient synchronising one project ("Alpha", user ann
// of group staff, rights on), with helpers to lay out both trees, run client cycles, make the
// server scan again, restart it and read what each side holds. Test support; one pair per test.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ClientProcess.h"
#include "RealServerTest.h"
#include "ServerProcess.h"
#include "platform/FileSystem.h"
#include "support/StaffRightsXml.h"

namespace quillbox::test {

class SyncPairTest : public RealServerTest {
  public:
    using Tree = std::map<std::string, std::string>;  // relative path -> content

    static constexpr const char* kProjectName = "Alpha";
    static constexpr uid_t kServerUser = 65534;  // nobody: a server that root's rights do not cover

    // The server's configuration and the root rights (staff sees and writes); the server is
    // started by StartPair, after the test has laid out the trees.
    void SetUp() override {
        PutServer("~RootRights.xml", StaffRightsXml(true, true));
        std::filesystem::create_directories(ClientRoot());
    }

    // dropRoot: when this test runs as root, the server runs as nobody, for whom permissions
    // hold; false when that is needed and not possible (the caller skips).
    bool StartPair(bool dropRoot = false) {
        dir_.Write("Config/QuillboxServer.xml",
                   Config("<LogLevel>Info</LogLevel><ActivateUserPrivileges>true"
                          "</ActivateUserPrivileges><ScanIntervallProjects>60"
                          "</ScanIntervallProjects><ScanIntervallUserrights>60"
                          "</ScanIntervallUserrights>",
                          Project(1, kProjectName, "ann", "ann-pw")));
        dropped_ = dropRoot && ::geteuid() == 0;
        if (dropped_ && !std::filesystem::exists("/usr/bin/setpriv")) {
            return false;
        }
        GiveToServer();
        return LaunchServer() &&
               Eventually([&] { return Count(ServerLog(), "scan successful") > 0; }, 30000);
    }

    // After the test wrote into the server's folders as root: the server (nobody) owns them.
    void GiveToServer() const {
        if (dropped_) {
            ChownTree(dir_.path());
        }
    }

    std::string ServerRoot() const { return dir_ / "Rootfolder/Alpha"; }
    std::string ClientRoot() const { return client_.Root(); }

    void PutServer(const std::string& rel, const std::string& content,
                   platform::FileTime time = 0) const {
        Put(ServerRoot() + "/" + rel, content, time);
    }
    void PutClient(const std::string& rel, const std::string& content,
                   platform::FileTime time = 0) const {
        Put(ClientRoot() + "/" + rel, content, time);
    }
    static std::optional<std::string> Content(const std::string& path) {
        std::string out;
        if (!platform::fs::IsFile(path) || !platform::fs::ReadWholeFile(path, out)) {
            return std::nullopt;
        }
        return out;
    }
    std::optional<std::string> ServerFile(const std::string& rel) const {
        return Content(ServerRoot() + "/" + rel);
    }
    std::optional<std::string> ClientFile(const std::string& rel) const {
        return Content(ClientRoot() + "/" + rel);
    }

    // Every file whose name does not begin with "~": what synchronises.
    Tree ServerTree() const { return Files(ServerRoot(), false); }
    Tree ClientTree() const { return Files(ClientRoot(), false); }
    // The system's files ("~..."), rights files and the client root's marker left out:
    // temporary files and leftovers.
    Tree ServerSystemFiles() const { return WithoutRights(Files(ServerRoot(), true)); }
    Tree ClientSystemFiles() const {
        Tree tree = WithoutRights(Files(ClientRoot(), true));
        tree.erase("~QuillboxRoot");
        return tree;
    }

    // One `--once` run of the client (with more options when given): 0 when every cycle
    // succeeded. Its log is kept.
    int RunClient(const std::vector<std::string>& options = {}) {
        const int code = client_.RunOnce(options);
        clientLog_ += client_.Log();
        return code;
    }
    // A client run in the background, for tests that act while it works.
    bool StartClient(ServerProcess& client) {
        return client.Start(QB_CLIENT_BINARY,
                            {"--headless", "--once", "--workdir", client_.Dir().path()},
                            client_.Dir() / "stderr.txt");
    }
    std::string CurrentClientLog() const { return client_.Log(); }
    void KeepClientLog() { clientLog_ += client_.Log(); }
    const std::string& ClientLog() const { return clientLog_; }
    // Every run's lines, the current run's last.
    std::string ServerLog() const { return earlierServerLogs_ + dir_.Read("stderr.txt"); }
    std::string Logbook() const { return dir_.Read(MonthFile("Server Logbook")); }

    // Makes the server read its configuration again and scan, as at a start.
    bool Rescan() {
        const int before = Count(ServerLog(), "scan successful");
        GiveToServer();
        if (!server_.Signal(SIGHUP)) {
            return false;
        }
        return Eventually([&] { return Count(ServerLog(), "scan successful") > before; }, 30000) &&
               WaitUntilServing();
    }

    // Starts the server again after it ended (killed); its first scan has run when it returns.
    bool RestartServer() {
        server_.Wait();
        earlierServerLogs_ += dir_.Read("stderr.txt");
        GiveToServer();
        return LaunchServer() &&
               Eventually([&] { return Count(dir_.Read("stderr.txt"), "scan successful") > 0; },
                          30000);
    }

    static int Count(const std::string& text, const std::string& part) {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos;
             at = text.find(part, at + part.size())) {
            ++n;
        }
        return n;
    }

    static std::string RandomBytes(std::size_t size, unsigned seed) {
        std::mt19937_64 rng(seed);
        std::string out(size, '\0');
        for (std::size_t i = 0; i + 8 <= size; i += 8) {
            const std::uint64_t v = rng();
            std::memcpy(out.data() + i, &v, 8);
        }
        return out;
    }

    ClientProcess client_{ClientAccount{port_, kGlobalKey, kProjectName, "ann", "ann-pw"}};

  protected:
    static void Put(const std::string& path, const std::string& content, platform::FileTime time) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        if (time != 0) {
            platform::fs::SetLastWriteTime(path, time);
        }
    }

    static Tree Files(const std::string& root, bool system) {
        Tree tree;
        for (const auto& [path, content] : Contents(root, system)) {
            tree[path] = Shown(content);
        }
        return tree;
    }
    static Tree Contents(const std::string& root, bool system) {
        Tree tree;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(
                 root, std::filesystem::directory_options::skip_permission_denied, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (ec || !it->is_regular_file()) {
                continue;
            }
            const std::string name = it->path().filename().string();
            if ((name.front() == '~') != system) {
                continue;
            }
            tree[std::filesystem::relative(it->path(), root).string()] =
                Content(it->path().string()).value_or("<unreadable>");
        }
        return tree;
    }

  public:
    // A content as a tree shows it: small ones as they are, large ones by size and a digest,
    // so that a failed comparison stays readable.
    static std::string Shown(const std::string& content) {
        if (content.size() <= 64) {
            return content;
        }
        return "<" + std::to_string(content.size()) + " bytes, " +
               std::to_string(std::hash<std::string>{}(content)) + ">";
    }

  protected:
    static Tree WithoutRights(Tree tree) {
        std::erase_if(tree, [](const auto& entry) {
            const std::string name = std::filesystem::path(entry.first).filename().string();
            return name.ends_with(".xml") && name.find('~', 1) == std::string::npos &&
                   name.find(".tmp") == std::string::npos;
        });
        return tree;
    }

    static void ChownTree(const std::string& root) {
        ::lchown(root.c_str(), kServerUser, kServerUser);
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(
                 root, std::filesystem::directory_options::skip_permission_denied, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (!ec) {
                ::lchown(it->path().c_str(), kServerUser, kServerUser);
            }
        }
    }

    bool LaunchServer() {
        std::vector<std::string> args{"--headless", "--workdir", dir_.path()};
        std::string binary = QB_SERVER_BINARY;
        if (dropped_) {
            args.insert(args.begin(),
                        {"--reuid=65534", "--regid=65534", "--clear-groups", "--", binary});
            binary = "/usr/bin/setpriv";
        }
        return server_.Start(binary, args, dir_ / "stderr.txt") && WaitUntilServing();
    }

    bool dropped_ = false;
    std::string clientLog_;
    std::string earlierServerLogs_;
};

}  // namespace quillbox::test
