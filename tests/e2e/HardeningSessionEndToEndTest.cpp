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
#include "setup/ProgramRunner.h"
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
        PutServer("~ReadOnly.xml", test::StaffRightsXml(true, false));
        PutServer("ReadOnly/kept.txt", "read-only folder");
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
    // The connections come faster than an address may open them, and one may still be held
    // while the next comes: the limits per address are set beyond them.
    ASSERT_TRUE(StartServerWithTwoProjects(
        "<NewConnectionsPerSecondPerAddress>1000</NewConnectionsPerSecondPerAddress>"
        "<MaxConnectionsPerAddress>250</MaxConnectionsPerAddress><PreLoginSlots>250"
        "</PreLoginSlots><PreLoginSlotsPerAddress>250</PreLoginSlotsPerAddress>"
        "<PreLoginSlotsPerRange>250</PreLoginSlotsPerRange>"));
    const std::string logbook = MonthFile("Server Logbook");
    const std::string before = dir_.Read(logbook);
    constexpr int kConnections = 150;
    constexpr int kPerConnection = 8;  // beyond a connection's own five
    const auto start = std::chrono::steady_clock::now();
    int served = 0;  // a connection closed at once (no free slot) causes no warning
    for (int i = 0; i < kConnections; ++i) {
        WirePeer p(10000);
        ASSERT_TRUE(p.Connect(port_));
        p.SendUnknownPackets(kPerConnection - 1);
        // The last one is a log-in under the zero key: refused with a Warning of its own.
        p.SendRaw(p.Encrypted(Command::Login,
                              protocol::BuildLogin({"ann", "ann-pw", kProjectName, "x"})));
        served += p.Ping() ? 1 : 0;  // every request before it has been handled
    }
    EXPECT_GE(served, kConnections - 10);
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
    EXPECT_EQ(single + counted, served * kPerConnection) << added;
    EXPECT_GT(counted, 0);
    // A handful of lines a second, and the periodic count lines.
    const int bound =
        static_cast<int>((seconds + 2) * server::AnonymousWarningLimit::kLinesPerSecond +
                         seconds / server::AnonymousWarningLimit::kReportSeconds + 2);
    EXPECT_LE(lines, bound) << seconds << " s\n" << added;
}

// A user logged in on Alpha changes only his own password there: another user's, in Alpha or
// the same name in Beta, is refused with the same answer whether the old password was right or
// not, and stays as it was.
TEST_F(HardeningSessionEndToEnd, APasswordChangeIsOnlyForTheUserLoggedInOnTheConnection) {
    ASSERT_TRUE(StartServerWithTwoProjects());
    auto ann = LoggedIn(kProjectName, "ann", "ann-pw");
    const auto refused = protocol::BuildStatusAnswer(Command::ChangeUserPassword, Status::Refused);
    struct Case {
        const char *oldPassword, *user, *project;
    };
    const Case others[] = {
        {"al-pw", "al", kProjectName},   // another user of the project, the right old one
        {"guess", "al", kProjectName},   // ... and a wrong one: the same answer
        {"beta-ann-pw", "ann", "Beta"},  // the same name in another project
        {"guess", "ann", "Beta"},
        {"guess", "ann", kProjectName},  // his own, with a wrong old password
    };
    for (const Case& c : others) {
        SCOPED_TRACE(std::string(c.user) + "@" + c.project + " " + c.oldPassword);
        EXPECT_EQ(ann->ChangeUserPassword(c.oldPassword, "taken-over", c.user, c.project), refused);
    }
    // His own with the right old password: the answer the client has always had.
    EXPECT_EQ(ann->ChangeUserPassword("ann-pw", "ann-new", "ann", kProjectName),
              (protocol::Bytes{0xCC, 0x33, 0x41, 0x02, 0x55, 0x33, 0xDA}));
    EXPECT_TRUE(Eventually([&] { return LogsIn(kProjectName, "ann", "ann-new"); }));
    EXPECT_FALSE(LogsIn(kProjectName, "ann", "ann-pw"));
    EXPECT_TRUE(LogsIn(kProjectName, "al", "al-pw"));
    EXPECT_TRUE(LogsIn("Beta", "ann", "beta-ann-pw"));
    EXPECT_FALSE(LogsIn("Beta", "ann", "taken-over"));
    EXPECT_EQ(Count(Logbook(), "is not the user logged in on the connection"), 4) << Logbook();
}

// A deletion needs the folder visible and writable, like an upload.
TEST_F(HardeningSessionEndToEnd, ADeletionNeedsTheFolderVisibleAndWritable) {
    ASSERT_TRUE(StartServerWithTwoProjects());
    auto ann = LoggedIn(kProjectName, "ann", "ann-pw");
    struct Case {
        const char *folder, *file, *content;
        bool deleted;
    };
    const Case cases[] = {
        {"Hidden", "secret.txt", "write-only folder", false},
        {"ReadOnly", "kept.txt", "read-only folder", false},
        {"Shown", "open.txt", "may go", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const auto answer = ann->DeleteFile(c.folder, c.file);
        const std::string rel = std::string(c.folder) + "/" + c.file;
        if (c.deleted) {
            EXPECT_TRUE(WirePeer::Is(answer, Command::DeleteServerFile, Status::Done));
            EXPECT_FALSE(ServerFile(rel).has_value());
        } else {
            EXPECT_TRUE(answer.empty());
            EXPECT_EQ(ServerFile(rel), c.content);
        }
    }
}

// A folder "RootRights" in a project's root would have the root's rights file: the scan leaves
// it out with one Warning, no request reaches into it or creates it, and the administration
// command refuses to give it rights and says why.
TEST_F(HardeningSessionEndToEnd, TheFolderThatWouldShareTheRootsRightsFileIsKeptOut) {
    PutServer("RootRights/inside.txt", "not for clients");
    PutServer("RootRightsNot/beside.txt", "an ordinary folder");
    PutServer("~RootRightsNot.xml", test::StaffRightsXml(true, true));
    ASSERT_TRUE(StartServerWithTwoProjects());
    const std::string warning =
        "project 'Alpha': folder 'RootRights' left out of the scan, its rights file would be "
        "the root's (~RootRights.xml)";
    ASSERT_TRUE(FileEventuallyHas(MonthFile("Server Logbook"), warning));

    auto ann = LoggedIn(kProjectName, "ann", "ann-pw");
    const auto result = ann->FetchScanResult(Scratch());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->find(">RootRights<"), std::string::npos) << *result;
    EXPECT_NE(result->find("RootRightsNot"), std::string::npos) << *result;
    EXPECT_FALSE(ann->Download("RootRights", "inside.txt", Scratch()).has_value());
    EXPECT_TRUE(ann->DeleteFile("RootRights", "inside.txt").empty());
    EXPECT_EQ(ServerFile("RootRights/inside.txt"), "not for clients");

    auto bea = LoggedIn("Beta", "ann", "beta-ann-pw");
    for (const char* folder : {"RootRights", "RootRights\\deeper"}) {
        SCOPED_TRACE(folder);
        EXPECT_FALSE(bea->Upload(folder, "planted.txt", "x", Scratch()));
        EXPECT_FALSE(fs::exists(BetaRoot() + "/RootRights"));
    }
    EXPECT_TRUE(bea->Upload("RootRightsNot", "fine.txt", "x", Scratch()));

    const std::string rootRights = dir_.Read("Rootfolder/Alpha/~RootRights.xml");
    const auto admin = test::RunProgram(QB_SERVER_BINARY,
                                        {"admin", "--workdir", dir_.path(), "set-rights",
                                         kProjectName, "RootRights", "staff", "--visible", "no"},
                                        "");
    EXPECT_NE(admin.exitCode, 0);
    EXPECT_NE(admin.err.find("cannot have rights of its own: its rights file would be the "
                             "root's ~RootRights.xml"),
              std::string::npos)
        << admin.out << admin.err;
    EXPECT_EQ(dir_.Read("Rootfolder/Alpha/~RootRights.xml"), rootRights);

    // A second scan of the run (an upload and the log-out ask for it) warns no more, and the
    // real client gets everything but that folder.
    const int scans = Count(ServerLog(), "scan successful");
    ASSERT_TRUE(ann->Upload("Shown", "new.txt", "y", Scratch()));
    ASSERT_TRUE(ann->Logout());
    ASSERT_TRUE(Eventually([&] { return Count(ServerLog(), "scan successful") > scans; }));
    EXPECT_EQ(Count(Logbook(), warning), 1);
    EXPECT_EQ(RunClient(), 0) << ClientLog();
    EXPECT_EQ(ClientFile("RootRightsNot/beside.txt"), "an ordinary folder");
    EXPECT_EQ(ClientFile("Shown/new.txt"), "y");
    EXPECT_FALSE(fs::exists(ClientRoot() + "/RootRights"));
}

}  // namespace
}  // namespace quillbox
