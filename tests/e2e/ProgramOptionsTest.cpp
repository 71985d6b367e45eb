// The options every program shares, run on the built programs: --version, "--opt=value" as well
// as "--opt value", and an unknown option named in the error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/ProgramRunner.h"
#include "support/Loopback.h"
#include "support/ServerConfigXml.h"
#include "support/TempDir.h"

namespace quillbox {
namespace {

struct Program {
    const char* name;
    const char* binary;
    std::vector<std::string> unknown;  // arguments with an unknown option in the command-line mode
};

const Program kPrograms[] = {
    {"QuillboxServer", QB_SERVER_BINARY, {"--headless", "--bogus"}},
    {"QuillboxClient", QB_CLIENT_BINARY, {"--headless", "--bogus=1"}},
    {"QuillboxServerRemote", QB_REMOTE_BINARY, {"ping", "--address", "h", "--bogus"}},
    {"QuillboxSetup", QB_SETUP_BINARY, {"--server", "--bogus"}},
    {"Keyloom", QB_KEYLOOM_BINARY, {"--stdin", "--bogus"}},
};

TEST(ProgramOptionsTest, VersionAndUnknownOptions) {
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        auto r = test::RunProgram(p.binary, {"--version"}, "");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, std::string(p.name) + " " + QB_VERSION_TEXT + "\n");

        r = test::RunProgram(p.binary, p.unknown, "");
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("unknown option " + p.unknown.back()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Usage:"), std::string::npos) << r.err;
    }
}

TEST(ProgramOptionsTest, ValuesAfterAnEqualsSign) {
    test::TempDir dir;
    dir.Write("Config/QuillboxServer.xml", "not xml");
    dir.Write("Config/QuillboxClient.xml", "not xml");
    // Read as given: the named folder's file is checked (and found broken), no usage error.
    for (const char* binary : {QB_SERVER_BINARY, QB_CLIENT_BINARY}) {
        const auto r = test::RunProgram(binary, {"--check-config", "--workdir=" + dir.path()}, "");
        EXPECT_EQ(r.exitCode, 1) << binary << r.err;
        EXPECT_NE(r.out.find(dir.path() + "/Config/"), std::string::npos) << r.out;
    }
    // A port nobody listens on: the action fails, the arguments were fine.
    const auto remote =
        test::RunProgram(QB_REMOTE_BINARY,
                         {"ping", "--address=127.0.0.1",
                          "--port=" + std::to_string(test::FreePort()), "--workdir=" + dir.path()},
                         "");
    EXPECT_EQ(remote.exitCode, 1) << remote.err;
    const auto setup = test::RunProgram(QB_SETUP_BINARY, {"--client", "--port=5x"}, "");
    EXPECT_EQ(setup.exitCode, 2);
    EXPECT_NE(setup.err.find("--port takes a port number from 1 to 65535"), std::string::npos)
        << setup.err;
    const auto keyloom = test::RunProgram(
        QB_KEYLOOM_BINARY, {"--stdin", "--client-key-file=" + dir.path() + "/none"}, "pw\n");
    EXPECT_EQ(keyloom.exitCode, 1) << keyloom.err;
}

}  // namespace
}  // namespace quillbox
