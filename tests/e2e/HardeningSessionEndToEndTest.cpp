// A hostile peer against the real server, speaking the wire packet by packet: log-ins without the
// key exchange, password changes across projects, deletions where the user cannot see, the
// folder that would share the root's rights file, and strangers flooding the log. For each, what
// the attacker got, and that the real client still gets what it should.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SyncPair.h"
#include "server/logs/AnonymousWarningLimit.h"
#include "support/WirePeer.h"

namespace quillbox {
namespace {

namespace fs = std::filesystem;
using protocol::Command;
using protocol::Status;
using test::WirePeer;

constexpr const char* kRemotePassword = "remote-pw";

// A user element of a project with the one group "staff".
std::string UserXml(int n, const std::string& user, const std::string& password) {
    const std::string tag = "User" + std::to_string(n);
    return "<" + tag + "><Username>" + user + "</Username><Realname>R</Realname><Password>" +
           HashPassword(password) + "</Password><Useremail>u@example.org</Useremail><Group1>" +
           "staff</Group1></" + tag + ">";
}

std::string ProjectXml(int n, const std::string& name, const std::string& users) {
    const std::string tag = "Project" + std::to_string(n);
    return "<" + tag + "><Projectname>" + name + "</Projectname><Rootpath>./Rootfolder/" + name +
           "</Rootpath><Group1><Groupname>staff</Groupname></Group1>" + users + "</" + tag + ">";
}

// Alpha (ann, al) is what the real client synchronises, as ann; Beta has a user named ann too.
class HardeningSessionEndToEnd : public test::SyncPairTest {
  protected:
    bool StartServerWithTwoProjects(const std::string& moreGeneral = "") {
        PutServer("~Hidden.xml", test::StaffRightsXml(false, true));
        PutServer("Hidden/secret.txt", "write-only folder");
        PutServer("~Shown.xml", test::StaffRightsXml(true, true));
        PutServer("Shown/open.txt", "may go");
        Put(BetaRoot() + "/~RootRights.xml", test::StaffRightsXml(true, true), 0);
        dir_.Write("Config/QuillboxServer.xml",
                   Config("<LogLevel>Info</LogLevel><ActivateUserPrivileges>true"
                          "</ActivateUserPrivileges><ScanIntervallProjects>60"
                          "</ScanIntervallProjects><ScanIntervallUserrights>60"
                          "</ScanIntervallUserrights><ActivateRemote>true</ActivateRemote>"
                          "<PasswordRemote>" +
                              HashPassword(kRemotePassword) +
                              "</PasswordRemote><LoginTimeoutSeconds>600</LoginTimeoutSeconds>" +
                              moreGeneral,
                          ProjectXml(1, kProjectName,
                                     UserXml(1, "ann", "ann-pw") + UserXml(2, "al", "al-pw")) +
                              ProjectXml(2, "Beta", UserXml(1, "ann", "beta-ann-pw"))));
        return LaunchServer() &&
               Eventually([&] { return Count(ServerLog(), "scan successful") >= 2; }, 30000);
    }

    std::string BetaRoot() const { return dir_ / "Rootfolder/Beta"; }
    std::string Scratch() const { return dir_ / "peer"; }

    // A connection of the attacker, not yet keyed.
    std::unique_ptr<WirePeer> Peer(int answerWaitMs = 1000) {
        auto peer = std::make_unique<WirePeer>(answerWaitMs);
        EXPECT_TRUE(peer->Connect(port_));
        return peer;
    }
    // A connection keyed with the global key and logged in.
    std::unique_ptr<WirePeer> LoggedIn(const std::string& project, const std::string& user,
                                       const std::string& password) {
        auto peer = Peer();
        EXPECT_TRUE(peer->ExchangeKey(kGlobalKey));
        EXPECT_TRUE(peer->Login(project, user, password)) << project << "/" << user;
        return peer;
    }
    bool LogsIn(const std::string& project, const std::string& user, const std::string& password) {
        auto peer = Peer();
        return peer->ExchangeKey(kGlobalKey) && peer->Login(project, user, password);
    }
};

// Every way in without the session key exchanged under the global key: no answer, nothing behind
// the log-in, and one Warning each; the real client's cycle succeeds while such log-ins go on.
TEST_F(HardeningSessionEndToEnd, NoLogInWithoutTheKeyExchangeUnderTheGlobalKey) {
    ASSERT_TRUE(StartServerWithTwoProjects());
    struct Case {
        const char* what;
        std::function<bool(WirePeer&)> attack;  // true: the attacker got in
    };
    const auto login = [](WirePeer& p) { return p.Login(kProjectName, "ann", "ann-pw"); };
    const auto behindLogin = [](WirePeer& p) {
        return !p.Request(protocol::BuildRequest(Command::PrepareXMLFile)).empty();
    };
    const Case cases[] = {
        {"a log-in under the zero key", login},
        {"a remote log-in under the zero key",
         [](WirePeer& p) { return p.LoginRemote(kRemotePassword); }},
        {"a command behind the log-in after it",
         [&](WirePeer& p) { return login(p) || behindLogin(p); }},
        {"the exchange under another global key",
         [&](WirePeer& p) { return p.ExchangeKey("not-the-global-key") && login(p); }},
        {"the zero key after an exchange",
         [&](WirePeer& p) {
             p.ExchangeKey("not-the-global-key");
             p.SetKey({});
             return login(p);
         }},
        {"the old key after a log-out",
         [&](WirePeer& p) {
             const bool first = p.ExchangeKey(kGlobalKey) && login(p);
             return !first || !p.Logout() || login(p) || behindLogin(p);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto peer = Peer();
        EXPECT_FALSE(c.attack(*peer));
    }
    EXPECT_TRUE(FileEventuallyHas(MonthFile("Server Logbook"),
                                  "Login refused, no session key was exchanged on the connection"));
    EXPECT_TRUE(FileEventuallyHas(
        MonthFile("Server Logbook"),
        "LoginServerRemote refused, no session key was exchanged on the connection"));

    // The keyed log-in is the only way in, and the real client syncs while the attack goes on.
    EXPECT_TRUE(LogsIn(kProjectName, "ann", "ann-pw"));
    PutServer("from-server.txt", "news");
    ASSERT_TRUE(Rescan());
    std::atomic<bool> stop{false};
    std::atomic<int> attempts{0}, answered{0};
    std::thread attacker([&] {
        while (!stop.load()) {
            WirePeer p(200);
            if (p.Connect(port_) && login(p)) {
                ++answered;
            }
            ++attempts;
        }
    });
    const int code = RunClient();
    stop = true;
    attacker.join();
    EXPECT_EQ(code, 0) << ClientLog();
    EXPECT_EQ(ClientFile("from-server.txt"), "news");
    EXPECT_GT(attempts.load(), 0);
    EXPECT_EQ(answered.load(), 0);
}

// Strangers on many connections together write a bounded number of Warning lines; what is left
// out is counted, and the counts add up to every warning they caused.
TEST_F(HardeningSessionEndToEnd, StrangersOnManyConnectionsWriteABoundedNumberOfWarnings) {
    ASSERT_TRUE(StartServerWithTwoProjects());
    const std::string logbook = MonthFile("Server Logbook");
    const std::string before = dir_.Read(logbook);
    constexpr int kConnections = 150;
    constexpr int kPerConnection = 8;  // beyond a connection's own five
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kConnections; ++i) {
        WirePeer p;
        ASSERT_TRUE(p.Connect(port_));
        ASSERT_TRUE(p.SendUnknownPackets(kPerConnection - 1));
        // The last one is a log-in under the zero key: refused with a Warning of its own.
        ASSERT_TRUE(p.SendRaw(p.Encrypted(
            Command::Login, protocol::BuildLogin({"ann", "ann-pw", kProjectName, "x"}))));
        EXPECT_TRUE(p.Ping());  // every request before it has been handled
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The stop ends every connection first, then reports what the last period left out.
    ASSERT_TRUE(server_.Signal(SIGTERM));
    ASSERT_EQ(server_.Wait(), 0);
    const std::string added = dir_.Read(logbook).substr(before.size());

    int lines = 0, single = 0;
    long counted = 0;
    const std::regex perConnection("network handling: (\\d+) more warnings not logged for the");
    const std::regex shared(
        "network handling: (\\d+) more warnings of connections that had not "
        "logged in were not logged");
    std::istringstream in(added);
    for (std::string line; std::getline(in, line);) {
        if (line.find("Warning:") == std::string::npos) {
            continue;
        }
        std::smatch m;
        if (std::regex_search(line, m, perConnection) || std::regex_search(line, m, shared)) {
            counted += std::stol(m[1]);
            ++lines;
        } else if (line.find("unknown packet") != std::string::npos ||
                   line.find("Login refused") != std::string::npos) {
            ++single;
            ++lines;
        }
    }
    EXPECT_EQ(single + counted, kConnections * kPerConnection) << added;
    EXPECT_GT(counted, 0);
    // A handful of lines a second, and the periodic count lines.
    const int bound =
        static_cast<int>((seconds + 2) * server::AnonymousWarningLimit::kLinesPerSecond +
                         seconds / server::AnonymousWarningLimit::kReportSeconds + 2);
    EXPECT_LE(lines, bound) << seconds << " s\n" << added;
}

}  // namespace
}  // namespace quillbox
