// The real programs with configurations that cannot be read: --check-config of both, a headless
// server that refuses to start, a server whose SIGHUP finds a broken file and keeps serving the
// old one, and a running client that reloads on SIGHUP.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ClientProcess.h"
#include "RealServerTest.h"
#include "setup/ProgramRunner.h"

namespace quillbox {
namespace {

namespace fs = std::filesystem;

class ReloadEndToEnd : public test::RealServerTest {
  protected:
    std::string Good() const { return Config("", Project(1, "Handbook", "alice", "pw")); }
    // The same file with a closing tag that closes the wrong element.
    std::string Broken() const {
        std::string text = Good();
        text.replace(text.find("</General>"), 10, "</Genral>");
        return text;
    }
    bool Pings() {
        auto session = Session(2000);
        return session->Ping();
    }
};

TEST_F(ReloadEndToEnd, CheckConfigNamesTheFileAndTheLine) {
    fs::create_directories(dir_ / "Rootfolder/Handbook");
    dir_.Write("Config/QuillboxServer.xml", Good());
    auto r = test::RunProgram(QB_SERVER_BINARY, {"--check-config", "--workdir=" + dir_.path()}, "");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, dir_.path() + "/Config/QuillboxServer.xml: no problems found\n");

    dir_.Write("Config/QuillboxServer.xml",
               "<QuillboxServer_Config>\n<General>\n<TCPIPListenPort>70000</TCPIPListenPort>\n"
               "<GlobalKey>k</GlobalKey>\n</General>\n</QuillboxServer_Config>\n");
    r = test::RunProgram(QB_SERVER_BINARY, {"--check-config", "--workdir", dir_.path()}, "");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find(dir_.path() +
                         "/Config/QuillboxServer.xml:3: TCPIPListenPort 70000 is out of range"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("no project is served"), std::string::npos) << r.out;

    test::ClientProcess client({port_, kGlobalKey, "Handbook", "alice", "pw"});
    r = test::RunProgram(QB_CLIENT_BINARY, {"--check-config", "--workdir", client.Dir().path()},
                         "");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    client.Dir().Write("Config/QuillboxClient.xml",
                       "<QuillboxClient_Config>\n<General>\n<ServerListenPort>0</ServerListenPort>"
                       "\n</General>\n</QuillboxClient_Config>\n");
    r = test::RunProgram(QB_CLIENT_BINARY, {"--check-config", "--workdir", client.Dir().path()},
                         "");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("/Config/QuillboxClient.xml:3: ServerListenPort 0 is out of range"),
              std::string::npos)
        << r.out;
}

TEST_F(ReloadEndToEnd, AHeadlessServerWithoutAReadableConfigurationDoesNotStart) {
    for (const std::string& text : {Broken(), std::string()}) {
        if (text.empty()) {
            fs::remove(dir_ / "Config/QuillboxServer.xml");
        } else {
            dir_.Write("Config/QuillboxServer.xml", text);
        }
        ASSERT_TRUE(server_.Start(QB_SERVER_BINARY, {"--headless", "--workdir", dir_.path()},
                                  dir_ / "stderr.txt"));
        EXPECT_EQ(server_.Wait(), 1);
        const std::string err = dir_.Read("stderr.txt");
        EXPECT_NE(
            err.find("QuillboxServer: cannot start: " + dir_.path() + "/Config/QuillboxServer.xml"),
            std::string::npos)
            << err;
        EXPECT_NE(err.find(text.empty() ? ": the file does not exist"
                                        : ":2: the element that starts here is closed by a tag"),
                  std::string::npos)
            << err;
    }
}

TEST_F(ReloadEndToEnd, ABrokenReloadKeepsTheServerServingTheOldConfiguration) {
    dir_.Write("Rootfolder/Handbook/served.txt", "from the server");
    ASSERT_NO_FATAL_FAILURE(StartServer(Good()));
    ASSERT_TRUE(FileEventuallyHas("Config/Scanresult_Handbook_alice.xml", "served.txt"));

    dir_.Write("Config/QuillboxServer.xml", Broken());
    ASSERT_TRUE(server_.Signal(SIGHUP));
    ASSERT_TRUE(
        FileEventuallyHas(MonthFile("Server Logbook"),
                          "Error: Configuration not reloaded: ./Config/QuillboxServer.xml:2: "
                          "the element that starts here is closed by a tag of another name"));
    EXPECT_TRUE(server_.Alive());
    EXPECT_TRUE(Pings());
    test::ClientProcess client({port_, kGlobalKey, "Handbook", "alice", "pw"});
    EXPECT_EQ(client.RunOnce(), 0) << client.Log();
    EXPECT_EQ(client.Dir().Read("root/served.txt"), "from the server");

    // Mended, the next reload takes it.
    std::string mended = Config("", Project(1, "Handbook", "alice", "new-pw"));
    dir_.Write("Config/QuillboxServer.xml", mended);
    ASSERT_TRUE(server_.Signal(SIGHUP));
    EXPECT_TRUE(Eventually([&] {
        auto s = Session(2000);
        return WaitUntilServing() && s->ConnectAndLogin("Handbook", "alice", "new-pw", "ws");
    }));
}

TEST_F(ReloadEndToEnd, ARunningClientReloadsOnHangup) {
    dir_.Write("Rootfolder/Handbook/one.txt", "1");
    dir_.Write("Rootfolder/Notes/two.txt", "2");
    ASSERT_NO_FATAL_FAILURE(StartServer(
        Config("", Project(1, "Handbook", "alice", "pw") + Project(2, "Notes", "nora", "pw"))));
    ASSERT_TRUE(FileEventuallyHas("Config/Scanresult_Notes_nora.xml", "two.txt"));

    test::ClientProcess client({port_, kGlobalKey, "Handbook", "alice", "pw"});
    test::ServerProcess running;
    ASSERT_TRUE(running.Start(QB_CLIENT_BINARY, {"--headless", "--workdir", client.Dir().path()},
                              client.Dir() / "stderr.txt"));
    ASSERT_TRUE(Eventually([&] { return fs::exists(client.Root() + "/one.txt"); }, 20000))
        << client.Log();

    // The client stores the server's identity it pinned at the first log-in; the file is cut
    // only once that write is done, or it would mend the cut.
    ASSERT_TRUE(Eventually([&] {
        return client.Dir().Read("Config/QuillboxClient.xml").find("<ServerIdentity>") !=
               std::string::npos;
    })) << client.Log();
    // A broken file: an Error, and the client goes on.
    std::string config = client.Dir().Read("Config/QuillboxClient.xml");
    client.Dir().Write("Config/QuillboxClient.xml", config.substr(0, config.size() / 2));
    ASSERT_TRUE(running.Signal(SIGHUP));
    ASSERT_TRUE(Eventually([&] {
        return client.Log().find("Configuration not reloaded") != std::string::npos;
    })) << client.Log();
    EXPECT_TRUE(running.Alive());

    // A second project: after SIGHUP it is synchronised at once.
    const std::string notesRoot = client.Dir() / "notes";
    fs::create_directories(notesRoot);
    config.insert(config.find("</QuillboxClient_Config>"),
                  "<Project2><Projectname>Notes</Projectname><Rootpath>" + notesRoot +
                      "</Rootpath><Username>nora</Username><Userpassword>" +
                      EncryptClientPassword("pw") + "</Userpassword></Project2>");
    client.Dir().Write("Config/QuillboxClient.xml", config);
    ASSERT_TRUE(running.Signal(SIGHUP));
    EXPECT_TRUE(Eventually([&] { return fs::exists(notesRoot + "/two.txt"); }, 20000))
        << client.Log();
    EXPECT_NE(client.Log().find("Client configuration read again"), std::string::npos);
    ASSERT_TRUE(running.Signal(SIGTERM));
    EXPECT_EQ(running.Wait(), 0);
}

}  // namespace
}  // namespace quillbox
