// The tray programs' front ends are modules loaded only in GUI mode: the headless programs never
// map Qt and run without the module beside them, and a GUI start without a usable module ends
// with a message that names the file and --headless.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "ClientProcess.h"
#include "ServerProcess.h"
#include "setup/ProgramRunner.h"
#include "support/Eventually.h"
#include "support/Loopback.h"
#include "support/ServerConfigXml.h"
#include "support/StaffRightsXml.h"
#include "support/TempDir.h"

namespace quillbox::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kKey = "front-end-key";

// The program copied into a folder of its own, where no module lies beside it.
std::string CopyAlone(const TempDir& folder, const char* binary) {
    const fs::path to = fs::path(folder.path()) / fs::path(binary).filename();
    fs::copy_file(binary, to);
    return to;
}

// The process's memory map; nothing when this user may not read it.
std::optional<std::string> MapsOf(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(FrontEndModuleEndToEnd, ProgramsWithoutTheirModulesSynchroniseHeadlessAndNeverMapQt) {
    TempDir programs;
    const std::string server = CopyAlone(programs, QB_SERVER_BINARY);
    const std::string clientProgram = CopyAlone(programs, QB_CLIENT_BINARY);

    TempDir srv;
    const int port = FreePort();
    ASSERT_NE(port, 0);
    srv.Write("Config/QuillboxServer.xml",
              ServerConfigXml("<GlobalKey>" + std::string(kKey) + "</GlobalKey><TCPIPListenPort>" +
                                  std::to_string(port) +
                                  "</TCPIPListenPort><CustomerInstallation>true"
                                  "</CustomerInstallation><LogLevel>Info</LogLevel>",
                              ProjectXml(1, "Alpha", "ann", "ann-pw")));
    srv.Write("Rootfolder/Alpha/~RootRights.xml", StaffRightsXml(true, true));
    srv.Write("Rootfolder/Alpha/from-server.txt", "on the server\n");
    ServerProcess serverProcess;
    ASSERT_TRUE(
        serverProcess.Start(server, {"--headless", "--workdir", srv.path()}, srv / "stderr.txt"));
    ASSERT_TRUE(WaitUntilServing(port, 400)) << srv.Read("stderr.txt");

    ClientProcess client({port, kKey, "Alpha", "ann", "ann-pw"}, clientProgram);
    client.Dir().Write("root/from-client.txt", "on the client\n");
    // Not --once: the client keeps running, so that its map can be read after a cycle.
    ServerProcess clientProcess;
    ASSERT_TRUE(clientProcess.Start(clientProgram, {"--headless", "--workdir", client.Dir().path()},
                                    client.Dir() / "stderr.txt"));
    EXPECT_TRUE(Eventually(
        [&] {
            return fs::exists(client.Root() + "/from-server.txt") &&
                   fs::exists(srv / "Rootfolder/Alpha/from-client.txt");
        },
        60000))
        << client.Log() << srv.Read("stderr.txt");

    const auto serverMaps = MapsOf(serverProcess.Pid());
    const auto clientMaps = MapsOf(clientProcess.Pid());
    ASSERT_TRUE(serverProcess.Signal(SIGTERM));
    ASSERT_TRUE(clientProcess.Signal(SIGTERM));
    EXPECT_EQ(serverProcess.Wait(), 0) << srv.Read("stderr.txt");
    EXPECT_EQ(clientProcess.Wait(), 0) << client.Log();
    if (!serverMaps || !clientMaps) {
        GTEST_SKIP() << "this user may not read the programs' memory maps";
    }
    EXPECT_EQ(serverMaps->find("libQt"), std::string::npos) << *serverMaps;
    EXPECT_EQ(clientMaps->find("libQt"), std::string::npos) << *clientMaps;
}

TEST(FrontEndModuleEndToEnd, AGuiStartWithoutAUsableModuleNamesTheFileAndHeadless) {
    // No display: a loaded front end ends with its own message, before it shows anything.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        ::unsetenv(name);
    }
    struct Program {
        const char* binary;
        const char* module;
    };
    for (const Program& p : {Program{QB_SERVER_BINARY, QB_SERVER_GUI_MODULE},
                             Program{QB_CLIENT_BINARY, QB_CLIENT_GUI_MODULE}}) {
        SCOPED_TRACE(p.binary);
        TempDir work;
        // The build tree's program finds its module beside itself.
        auto r = RunProgram(p.binary, {"--workdir", work.path()}, "");
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("no display to show the GUI on"), std::string::npos) << r.err;

        TempDir programs;
        const std::string alone = CopyAlone(programs, p.binary);
        const std::string module = programs / p.module;
        for (const char* content : {"", "not a module\n"}) {
            SCOPED_TRACE(*content == '\0' ? "missing" : "broken");
            if (*content != '\0') {
                programs.Write(p.module, content);
            }
            r = RunProgram(alone, {"--workdir", work.path()}, "");
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_NE(r.err.find(module), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
        }
    }
}

}  // namespace
}  // namespace quillbox::test
