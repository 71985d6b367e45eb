// The administration commands of the real QuillboxServer program against a running server in
// the same working folder: each change reaches the server through the pid file and SIGHUP, and
// the peers see it at their next log-in; a real client synchronises with a user made this way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ClientProcess.h"
#include "RealServerTest.h"
#include "setup/ProgramRunner.h"

namespace quillbox {
namespace {

struct Login {
    std::string project, user, password;
    bool accepted;
};

struct AdminStep {
    std::vector<std::string> args;
    std::string input;
    std::vector<Login> afterwards;
};

class AdminEndToEnd : public test::RealServerTest {
  protected:
    test::ProgramResult Admin(std::vector<std::string> args, const std::string& input) {
        args.insert(args.begin(), {"admin", "--workdir", dir_.path()});
        return test::RunProgram(QB_SERVER_BINARY, args, input);
    }

    bool LogsIn(const Login& l) {
        auto session = Session(3000);
        const bool in = session->ConnectAndLogin(l.project, l.user, l.password, "ws");
        if (in) {
            session->Logout();
        }
        session->CloseConnection();
        return in;
    }
};

TEST_F(AdminEndToEnd, ARunningServerTakesEachChangeAfterTheReload) {
    // Until a reload has landed, the polls below fail log-ins on purpose and from one address;
    // the throttle is not what this test is about.
    const std::string noThrottle =
        "<LoginDelayAfterFailures>100000</LoginDelayAfterFailures>"
        "<LoginLockoutAfterFailures>100000</LoginLockoutAfterFailures>";
    ASSERT_NO_FATAL_FAILURE(StartServer(Config(noThrottle, Project(1, "Handbook", "alice", "pw"))));
    const std::string notes = dir_ / "notes";
    const AdminStep steps[] = {
        {{"add-user", "Handbook", "bob", "--group", "staff"},
         "bob-pw\n",
         {{"Handbook", "bob", "bob-pw", true}, {"Handbook", "alice", "pw", true}}},
        {{"set-password", "Handbook", "bob"},
         "bob-new\n",
         {{"Handbook", "bob", "bob-new", true}, {"Handbook", "bob", "bob-pw", false}}},
        {{"add-group", "Handbook", "editors"}, "", {}},
        {{"add-user", "Handbook", "erin", "--group=editors", "--group", "staff"},
         "erin-pw\n",
         {{"Handbook", "erin", "erin-pw", true}}},
        {{"add-project", "Notes", notes, "--group", "team", "--user", "nora"},
         "nora-pw\n",
         {{"Notes", "nora", "nora-pw", true}, {"Handbook", "nora", "nora-pw", false}}},
        {{"remove-user", "Handbook", "bob"},
         "",
         {{"Handbook", "bob", "bob-new", false}, {"Handbook", "erin", "erin-pw", true}}},
        {{"remove-project", "Handbook"},
         "",
         {{"Handbook", "alice", "pw", false}, {"Notes", "nora", "nora-pw", true}}},
    };
    for (const AdminStep& step : steps) {
        SCOPED_TRACE(step.args[0] + " " + step.args[1]);
        const test::ProgramResult r = Admin(step.args, step.input);
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("Asked the running server (pid " + std::to_string(server_.Pid())),
                  std::string::npos)
            << r.out;
        for (const Login& l : step.afterwards) {
            SCOPED_TRACE(l.project + "/" + l.user);
            // The reload restarts the listener; a refusal only counts once the server serves.
            EXPECT_TRUE(Eventually([&] { return WaitUntilServing() && LogsIn(l) == l.accepted; }));
        }
    }
    EXPECT_TRUE(server_.Alive());
}

TEST_F(AdminEndToEnd, ARealClientSynchronisesAsTheNewUser) {
    // The root exists before the server's first scan, so the reload's scan covers it.
    dir_.Write("Rootfolder/Handbook/from-server.txt", "served");
    ASSERT_NO_FATAL_FAILURE(StartServer(Config("", Project(1, "Handbook", "alice", "pw"))));
    const test::ProgramResult r =
        Admin({"add-user", "Handbook", "bob", "--group", "staff"}, "bob-pw\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(Eventually([&] { return LogsIn({"Handbook", "bob", "bob-pw", true}); }));

    test::ClientProcess client({port_, kGlobalKey, "Handbook", "bob", "bob-pw"});
    std::filesystem::create_directories(client.Root());
    { std::ofstream(client.Root() + "/from-client.txt") << "sent"; }
    // The reload's scan writes bob's first result on the server's own time.
    ASSERT_TRUE(FileEventuallyHas("Config/Scanresult_Handbook_bob.xml", "from-server.txt"));
    EXPECT_EQ(client.RunOnce(), 0) << client.Log();
    EXPECT_EQ(client.Dir().Read("root/from-server.txt"), "served");
    EXPECT_EQ(dir_.Read("Rootfolder/Handbook/from-client.txt"), "sent");
}

}  // namespace
}  // namespace quillbox
