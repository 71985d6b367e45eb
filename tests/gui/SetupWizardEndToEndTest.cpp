// The distribution that `cmake --install` lays out, installed through setup's dialogs as an
// administrator would click them: a server, then a client with the server's generated key, and
// the installed programs then synchronise once.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QRadioButton>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "DialogDriver.h"
#include "ScriptedMessages.h"
#include "ScriptedPrompts.h"
#include "e2e/ServerProcess.h"
#include "setup/ProgramRunner.h"
#include "setup/gui/ClientSheetDialog.h"
#include "setup/gui/InstallProgressDialog.h"
#include "setup/gui/ServerSheetDialog.h"
#include "setup/gui/SetupChoiceDialog.h"
#include "setup/gui/SetupWizard.h"
#include "support/Loopback.h"
#include "support/TempDir.h"

namespace quillbox::setup {
namespace {

namespace fs = std::filesystem;
using test::Click;
using test::Control;
using test::TextOf;
using test::Type;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SetupWizardEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto r = test::RunProgram(
            QB_CMAKE_COMMAND,
            {"--install", QB_BUILD_DIR, "--component", "distribution", "--prefix", dist}, "");
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }

    // Runs the wizard from the first dialog to "Done"; fill fills the chosen sheet. The
    // progress texts, or empty when a window did not come.
    QString Install(bool client, const std::function<void(QDialog&)>& fill) {
        SetupWizard wizard(dist, context);
        int code = -1;
        QObject::connect(&wizard, &SetupWizard::Finished, [&code](int c) { code = c; });
        wizard.Start();
        if (client) {
            QRadioButton* radio = Control<QRadioButton>(*wizard.FirstDialog(), "1001");
            QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
        }
        Click(*wizard.FirstDialog(), "1002");
        if (client) {
            fill(*wizard.ClientDialog());
            Click(*wizard.ClientDialog(), "1013");
        } else {
            fill(*wizard.ServerDialog());
            Click(*wizard.ServerDialog(), "1025");
        }
        InstallProgressDialog* progress = wizard.InstallDialog();
        if (progress == nullptr || !test::EventuallyInGui([&] { return progress->IsDone(); })) {
            return {};
        }
        const QString text = progress->Text();
        Click(*progress, "1003");
        EXPECT_EQ(code, 0) << text.toStdString();
        return text;
    }

    test::TempDir tmp;
    std::string dist = tmp / "dist";
    test::ScriptedMessages messages;
    test::ScriptedPrompts prompts;
    SetupContext context{messages, prompts, QUrl(), QUrl()};
};

TEST_F(SetupWizardEndToEnd, InstalledServerAndClientSynchroniseOnce) {
    const int port = test::FreePort();
    ASSERT_NE(port, 0);
    const QString folder = QString::fromStdString(tmp.path());
    QString globalKey;

    const QString serverText = Install(false, [&](QDialog& sheet) {
        prompts.ChooseNext(folder);
        Click(sheet, "1015");
        Click(sheet, "1013");
        globalKey = TextOf(sheet, "1006");
        Type(sheet, "1016", QString::number(port));
        // The installed client speaks the old wire still.
        QCheckBox* older = test::Control<QCheckBox>(sheet, "1027");
        ASSERT_NE(older, nullptr);
        older->setChecked(true);
        Type(sheet, "1017", "Handbook");
        Type(sheet, "1021", "alice");
        Type(sheet, "1020", "pa55-word");
        Type(sheet, "1028", "pa55-word");
        Type(sheet, "1022", "Writers");
    });
    ASSERT_TRUE(serverText.contains("Installation succesfully completed!\n"))
        << serverText.toStdString();
    const QString clientText = Install(true, [&](QDialog& sheet) {
        prompts.ChooseNext(folder);
        Click(sheet, "1017");
        Type(sheet, "1004", "desk");
        Type(sheet, "1005", globalKey);
        Type(sheet, "1006", "127.0.0.1");
        Type(sheet, "1007", QString::number(port));
        Type(sheet, "1008", "Handbook");
        Type(sheet, "1011", "alice");
        Type(sheet, "1012", "pa55-word");
        Type(sheet, "1019", "pa55-word");
    });
    ASSERT_TRUE(clientText.contains("Installation succesfully completed!\n"))
        << clientText.toStdString();
    EXPECT_TRUE(clientText.endsWith("Installation done \n"));

    const std::string srv = tmp / "Quillbox_Server";
    const std::string cli = tmp / "Quillbox_Client";
    std::ofstream(srv + "/Rootfolder/from-server.txt") << "on the server\n";
    std::ofstream(cli + "/Rootfolder/from-client.txt") << "on the client\n";

    test::ServerProcess server;
    ASSERT_TRUE(server.Start(srv + "/QuillboxServer", {"--headless"}, tmp / "server.txt"));
    const std::string scanResult = srv + "/Config/Scanresult_Handbook_alice.xml";
    for (int i = 0; i < 800 && !fs::exists(scanResult) && server.Alive(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(fs::exists(scanResult)) << ReadFile(tmp / "server.txt");

    const auto r = test::RunProgram(cli + "/QuillboxClient", {"--headless", "--once"}, "");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err << ReadFile(tmp / "server.txt");
    EXPECT_EQ(ReadFile(cli + "/Rootfolder/from-server.txt"), "on the server\n");
    EXPECT_EQ(ReadFile(srv + "/Rootfolder/from-client.txt"), "on the client\n");

    ASSERT_TRUE(server.Signal(SIGTERM));
    EXPECT_EQ(server.Wait(), 0);
}

}  // namespace
}  // namespace quillbox::setup
