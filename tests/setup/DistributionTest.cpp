// Lays the distribution out with `cmake --install` and installs a server and a client from it
// with the installed QuillboxSetup, as an administrator would.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "FakeDistribution.h"
#include "ProgramRunner.h"
#include "common/Credentials.h"
#include "support/TempDir.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::setup {
namespace {

namespace fs = std::filesystem;
using test::RunProgram;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class DistributionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto r = RunProgram(QB_CMAKE_COMMAND, {"--install", QB_BUILD_DIR, "--prefix", dist},
                                  "");
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        // Programs that are not part of this build yet get stand-ins.
        for (const char* program : test::kDistributedPrograms) {
            const std::string p = dist + "/bin/" + program;
            if (!fs::exists(p)) {
                test::WriteFile(p, test::StandInText(program));
            }
        }
    }

    static std::string Text(const std::string& file, const char* root, int depth, const char* key,
                            const char* a, const char* b = "") {
        XmlConfigDocument doc;
        EXPECT_TRUE(doc.Load(file)) << file;
        return doc.GetText(depth, key, root, a, b);
    }

    // Keyloom's two lines for a password.
    std::vector<std::string> Keyloom(const std::string& program, const std::string& password) {
        const auto r = RunProgram(program, {"--stdin"}, password + "\n");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return Lines(r.out);
    }

    test::TempDir tmp;
    std::string dist = tmp / "dist";
};

TEST_F(DistributionTest, InstallLaysOutWhatSetupExpects) {
    EXPECT_TRUE(fs::is_regular_file(dist + "/QuillboxSetup"));
    EXPECT_EQ(test::ModeOf(dist + "/QuillboxSetup") & 0100, 0100u);
    EXPECT_TRUE(fs::is_regular_file(dist + "/bin/Keyloom"));
    EXPECT_EQ(test::ModeOf(dist + "/bin/Keyloom") & 0100, 0100u);
    for (const char* name :
         {"QuillboxServer_default.xml", "~RootRights_default.xml", "QuillboxClient_default.xml"}) {
        EXPECT_EQ(test::ReadFile(dist + "/config/" + name),
                  test::ReadFile(std::string(QB_PACKAGING_CONFIG_DIR) + "/" + name))
            << name;
    }
}

TEST_F(DistributionTest, ServerAndClientInstalledFromTheDistributionMatchKeyloom) {
    const std::string password16 = "Tr0ub4dor&3-xyz!";
    const std::string password15 = "Tr0ub4dor&3-xyz";
    ASSERT_EQ(password16.size(), 16u);

    // Started from some other folder: setup finds bin and config beside itself.
    auto r = RunProgram(dist + "/QuillboxSetup",
                        {"--server", "--install-folder", "srv", "--generate-key", "--port",
                         "50444", "--project", "Handbook", "--user", "alice", "--group",
                         "Writers"},
                        password16 + "\n", tmp.path());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string globalKey = Lines(r.out).at(0);
    EXPECT_NE(r.out.find("Installation succesfully completed!\n"), std::string::npos);

    const std::string serverCfg = tmp / "srv/Config/QuillboxServer.xml";
    const char* sroot = "QuillboxServer_Config";
    EXPECT_EQ(Text(serverCfg, sroot, 2, "GlobalKey", "General"), globalKey);
    const std::string hash = Text(serverCfg, sroot, 3, "Password", "Project1", "User1");
    for (const char* program : {"QuillboxServer", "QuillboxServerRemote", "Keyloom"}) {
        EXPECT_EQ(test::ReadFile(tmp / "srv/" + program),
                  test::ReadFile(dist + "/bin/" + program))
            << program;
    }

    // The client gets the key the administrator hands out.
    for (const auto& [folder, password, hexLength] :
         {std::tuple{"cli16", password16, 64u}, std::tuple{"cli15", password15, 32u}}) {
        SCOPED_TRACE(folder);
        r = RunProgram(dist + "/QuillboxSetup",
                       {"--client", "--install-folder", folder, "--client-name", "desk",
                        "--server-address", "127.0.0.1", "--port", "50444", "--project",
                        "Handbook", "--user", "alice"},
                       globalKey + "\n" + password + "\n", tmp.path());
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        const std::string clientCfg = tmp / (std::string(folder) + "/Config/QuillboxClient.xml");
        const char* croot = "QuillboxClient_Config";
        EXPECT_EQ(Text(clientCfg, croot, 2, "GlobalKey", "General"), globalKey);
        const std::string encrypted = Text(clientCfg, croot, 2, "Userpassword", "Project1");
        EXPECT_EQ(encrypted.size(), hexLength);

        // Keyloom of the distribution gives exactly the texts setup wrote.
        const auto forms = Keyloom(dist + "/bin/Keyloom", password);
        ASSERT_EQ(forms.size(), 2u);
        EXPECT_EQ(forms[1], encrypted);
        if (password == password16) {
            EXPECT_EQ(forms[0], hash);
            // And so does the copy installed with the server.
            EXPECT_EQ(Keyloom(tmp / "srv/Keyloom", password), forms);
        }
    }
}

}  // namespace
}  // namespace quillbox::setup
