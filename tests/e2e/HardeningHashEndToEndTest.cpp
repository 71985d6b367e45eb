// The stored password forms against the real server: an old digest keeps working and is replaced
// by the salted form at the next log-in (users and the remote tool alike); the administration
// commands store the salted form; Keyloom's salted line, pasted into the configuration, logs in.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "RealServerTest.h"
#include "common/crypto/Credentials.h"
#include "setup/ProgramRunner.h"

namespace quillbox {
namespace {

const std::vector<std::string> kAnn = {"Project1", "User1", "Password"};
const std::vector<std::string> kRemote = {"General", "PasswordRemote"};

class HardeningHashEndToEnd : public test::RealServerTest {
  protected:
    bool LogsIn(const std::string& project, const std::string& user, const std::string& password,
                int timeoutMs = 5000) {
        auto session = Session(timeoutMs);
        const bool in = session->ConnectAndLogin(project, user, password, "ws");
        if (in) {
            session->Logout();
        }
        session->CloseConnection();
        return in;
    }
    bool RemoteLogsIn(const std::string& password, int timeoutMs = 5000) {
        auto session = Session(timeoutMs, true);
        const bool in = session->Connect() && session->LoginRemote(password);
        session->CloseConnection();
        return in;
    }
    test::ProgramResult Admin(std::vector<std::string> args, const std::string& input) {
        args.insert(args.begin(), {"admin", "--workdir", dir_.path()});
        return test::RunProgram(QB_SERVER_BINARY, args, input);
    }
    std::string GeneralWithRemote(const std::string& stored) const {
        return "<ActivateRemote>TRUE</ActivateRemote><PasswordRemote>" + stored +
               "</PasswordRemote>";
    }
};

TEST_F(HardeningHashEndToEnd, AnOldFormIsReplacedAtTheNextLoginAndTheNewOneServesAfterARestart) {
    ASSERT_NO_FATAL_FAILURE(StartServer(Config(GeneralWithRemote(HashPassword("remote-pw")),
                                               Project(1, "Alpha", "ann", "ann-pw"))));
    EXPECT_FALSE(LogsIn("Alpha", "ann", "ann-pW", 400));
    EXPECT_FALSE(RemoteLogsIn("remote-pW", 400));
    EXPECT_EQ(StoredPassword(kAnn), HashPassword("ann-pw"));
    EXPECT_EQ(StoredPassword(kRemote), HashPassword("remote-pw"));

    EXPECT_TRUE(LogsIn("Alpha", "ann", "ann-pw"));
    EXPECT_TRUE(StoredEventuallyAs(kAnn, "ann-pw")) << StoredPassword(kAnn);
    EXPECT_TRUE(RemoteLogsIn("remote-pw"));
    EXPECT_TRUE(StoredEventuallyAs(kRemote, "remote-pw")) << StoredPassword(kRemote);
    const std::string annStored = StoredPassword(kAnn);
    const std::string remoteStored = StoredPassword(kRemote);

    // The new forms serve this run and the next one, and are not replaced again.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_TRUE(LogsIn("Alpha", "ann", "ann-pw"));
        EXPECT_FALSE(LogsIn("Alpha", "ann", "ann-pW", 400));
        EXPECT_TRUE(RemoteLogsIn("remote-pw"));
        EXPECT_FALSE(RemoteLogsIn("remote-pW", 400));
        if (run == 0) {
            ASSERT_TRUE(server_.Signal(SIGHUP));
            ASSERT_TRUE(
                FileEventuallyHas(MonthFile("Server Logbook"), "Server application terminated"));
            ASSERT_TRUE(WaitUntilServing());
        }
    }
    EXPECT_EQ(StoredPassword(kAnn), annStored);
    EXPECT_EQ(StoredPassword(kRemote), remoteStored);
    EXPECT_TRUE(server_.Alive());
}

TEST_F(HardeningHashEndToEnd, AdministrationCommandsAndKeyloomGiveTheSaltedForm) {
    const auto keyloom = test::RunProgram(QB_KEYLOOM_BINARY, {"--stdin"}, "kim-pw\n");
    ASSERT_EQ(keyloom.exitCode, 0) << keyloom.err;
    std::vector<std::string> lines;
    std::istringstream out(keyloom.out);
    for (std::string line; std::getline(out, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 3u) << keyloom.out;
    EXPECT_EQ(lines[0], HashPassword("kim-pw"));
    // Its last line pasted in as the user's Password.
    std::string kim = Project(2, "Beta", "kim", "unused");
    kim.replace(kim.find(HashPassword("unused")), 32, lines[2]);
    // Until the reload an administration command asks for has landed, the polls below may fail
    // log-ins against the configuration before it; the throttle is not what this is about.
    const std::string noThrottle =
        "<LoginDelayAfterFailures>100000</LoginDelayAfterFailures>"
        "<LoginLockoutAfterFailures>100000</LoginLockoutAfterFailures>";
    ASSERT_NO_FATAL_FAILURE(
        StartServer(Config(noThrottle, Project(1, "Alpha", "ann", "ann-pw") + kim)));
    EXPECT_TRUE(LogsIn("Beta", "kim", "kim-pw"));
    EXPECT_FALSE(LogsIn("Beta", "kim", "ann-pw", 400));

    auto r = Admin({"add-user", "Alpha", "bob", "--group", "staff"}, "bob-pw\n");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(test::IsNewFormOf(StoredPassword({"Project1", "User2", "Password"}), "bob-pw"));
    r = Admin({"set-password", "Alpha", "ann"}, "ann-new\n");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(test::IsNewFormOf(StoredPassword(kAnn), "ann-new"));
    // The reload the commands asked for restarts the listener: wait for the logins to pass.
    EXPECT_TRUE(Eventually([&] { return LogsIn("Alpha", "bob", "bob-pw", 1000); }));
    EXPECT_TRUE(Eventually([&] { return LogsIn("Alpha", "ann", "ann-new", 1000); }));
    EXPECT_FALSE(LogsIn("Alpha", "ann", "ann-pw", 400));
}

}  // namespace
}  // namespace quillbox
