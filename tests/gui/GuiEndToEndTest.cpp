// The front ends with real processes: the GUI server (in this process, and as the real program
// under the offscreen platform) serving the real headless client, and the GUI client changing a
// password against the real headless server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "client/ClientConfiguration.h"
#include "client/gui/ChangePasswordDialog.h"
#include "client/gui/ClientMainDialog.h"
#include "common/crypto/Credentials.h"
#include "e2e/ServerProcess.h"
#include "gui/ClientGuiSupport.h"
#include "gui/FakeGuiClock.h"
#include "gui/ScriptedMessages.h"
#include "server/gui/ServerMainDialog.h"
#include "server/model/ServerConfiguration.h"
#include "support/Loopback.h"
#include "support/MonthLogFile.h"
#include "support/ServerConfigXml.h"
#include "support/StoredForms.h"
#include "support/TempDir.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox {
namespace {

constexpr const char* kKey = "gui-e2e-key";

std::string ServerConfig(int port) {
    return test::ServerConfigXml(
        std::string("<GlobalKey>") + kKey + "</GlobalKey><LogLevel>Info</LogLevel>" +
            "<TCPIPListenPort>" + std::to_string(port) +
            "</TCPIPListenPort><CustomerInstallation>true</CustomerInstallation>",
        test::ProjectXml(1, "P1", "anna", "pw1") + test::ProjectXml(2, "P2", "bob", "pw2"));
}

// The server's folder: its configuration and the two project roots, each with a file.
void PrepareServer(const test::TempDir& serverDir, int port) {
    serverDir.Write("Config/QuillboxServer.xml", ServerConfig(port));
    serverDir.Write("Rootfolder/P1/a.txt", "one");
    serverDir.Write("Rootfolder/P2/b.txt", "two");
}

// A client that starts before the server's first scans would find no scan results.
bool ScannedOnce(const test::TempDir& serverDir) {
    return QTest::qWaitFor(
        [&] {
            return !serverDir.Read("Config/Scanresult_P1_anna.xml").empty() &&
                   !serverDir.Read("Config/Scanresult_P2_bob.xml").empty();
        },
        20000);
}

// Runs the real headless client once in its own folder; its exit code.
int RunClientOnce(const test::TempDir& clientDir) {
    test::ServerProcess client;
    if (!client.Start(QB_CLIENT_BINARY, {"--headless", "--once", "--workdir", clientDir.path()},
                      clientDir / "stderr.txt")) {
        return -1;
    }
    // The GUI of this process keeps working meanwhile.
    std::atomic<int> code{-2};
    std::thread waiter([&] { code = client.Wait(); });
    const bool ended = QTest::qWaitFor([&] { return code.load() != -2; }, 120000);
    if (!ended) {
        client.Signal(SIGKILL);
    }
    waiter.join();
    return code.load();
}

int Number(const QString& line) {
    return line.section(':', 1).trimmed().toInt();
}

TEST(GuiEndToEndTest, TheGuiServersCountersFollowARealClient) {
    test::TempDir serverDir;
    test::TempDir clientDir;
    const int port = test::FreePort();
    PrepareServer(serverDir, port);
    test::WriteTwoProjectClient(clientDir, port, kKey);

    test::ScopedWorkdir workdir(serverDir.path());
    test::ScriptedMessages messages;
    server::ServerMainDialog dialog(false, messages);
    auto line = [&](const char* id) { return dialog.findChild<QLabel*>(id)->text(); };
    dialog.StartInTray();
    dialog.StartCore();
    ASSERT_TRUE(test::WaitUntilServing(port, 400));
    ASSERT_TRUE(ScannedOnce(serverDir));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Number(line("1011")) >= 1; }, 10000));
    const int before = Number(line("1011"));

    EXPECT_EQ(RunClientOnce(clientDir), 0) << clientDir.Read("stderr.txt");
    // One connection per project, one after the other.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Number(line("1011")) >= before + 2; }, 10000))
        << line("1011").toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return line("1010") == "active connections: 0"; }, 10000));
    EXPECT_GE(Number(line("1012")), 1);
    EXPECT_TRUE(dialog.LoggingDialog().Text().contains("anna")) << "the log window follows";

    messages.AnswerNext(true);
    QSignalSpy finished(&dialog, &server::ServerMainDialog::Finished);
    dialog.ShutdownServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 30000));
}

TEST(GuiEndToEndTest, TheRealServerProgramRunsItsGuiOffscreenAndStopsOnSigterm) {
    test::TempDir serverDir;
    test::TempDir clientDir;
    const int port = test::FreePort();
    PrepareServer(serverDir, port);
    test::WriteTwoProjectClient(clientDir, port, kKey);

    test::ServerProcess server;  // QT_QPA_PLATFORM=offscreen is in this test's environment
    ASSERT_TRUE(
        server.Start(QB_SERVER_BINARY, {"--workdir", serverDir.path()}, serverDir / "stderr.txt"));
    ASSERT_TRUE(test::WaitUntilServing(port, 400)) << serverDir.Read("stderr.txt");
    ASSERT_TRUE(ScannedOnce(serverDir));
    EXPECT_EQ(RunClientOnce(clientDir), 0) << clientDir.Read("stderr.txt");
    EXPECT_TRUE(server.Signal(SIGTERM));
    EXPECT_EQ(server.Wait(), 0);
    EXPECT_NE(
        serverDir.Read(test::MonthLogFile("Server Logbook")).find("Server application terminated"),
        std::string::npos);
}

TEST(GuiEndToEndTest, AGuiPasswordChangeIsStoredEncryptedAndTheNextLoginUsesIt) {
    test::TempDir serverDir;
    test::TempDir clientDir;
    const int port = test::FreePort();
    PrepareServer(serverDir, port);
    test::WriteTwoProjectClient(clientDir, port, kKey);
    test::ServerProcess server;
    ASSERT_TRUE(server.Start(QB_SERVER_BINARY, {"--headless", "--workdir", serverDir.path()},
                             serverDir / "stderr.txt"));
    ASSERT_TRUE(test::WaitUntilServing(port, 400));
    ASSERT_TRUE(ScannedOnce(serverDir));

    {
        test::ScopedWorkdir workdir(clientDir.path());
        test::ScriptedMessages messages;
        test::FakeGuiClock clock;
        client::ClientMainDialog dialog(true, messages, clock);
        dialog.StartInTray();
        dialog.StartCore();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.Projects().size() == 2; }, 10000));

        // The tray command opens the dialog modally; the user picks the second project.
        bool filled = false;
        QTimer::singleShot(0, [&] {
            auto* change =
                qobject_cast<client::ChangePasswordDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(change, nullptr);
            change->findChild<QComboBox*>("1003")->setCurrentIndex(1);
            change->findChild<QLineEdit*>("1005")->setText("pw2");
            change->findChild<QLineEdit*>("1006")->setText("pw2-new");
            change->findChild<QLineEdit*>("1007")->setText("pw2-new");
            filled = true;
            QTest::mouseClick(change->findChild<QPushButton*>("1008"), Qt::LeftButton);
        });
        dialog.TrayMenu().findChild<QAction*>("32774")->trigger();
        ASSERT_TRUE(filled);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return dialog.LoggingDialog().Text().contains(
                    "User password will be updated on server at next regular scan - please "
                    "wait...!");
            },
            10000));
        dialog.TrayMenu().findChild<QAction*>("32775")->trigger();  // "Synchronise now"

        auto storedPassword = [&](const char* project) {
            XmlConfigDocument doc;
            if (!doc.Load(clientDir / "Config/QuillboxClient.xml")) {
                return std::string("<unreadable>");
            }
            return DecryptClientPassword(
                doc.GetText({client::kClientConfigRoot, project}, "Userpassword"));
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return storedPassword("Project2") == "pw2-new"; }, 60000))
            << dialog.LoggingDialog().Text().toStdString();
        EXPECT_EQ(storedPassword("Project1"), "pw1");
        EXPECT_EQ(clientDir.Read("p2/b.txt"), "two");  // the GUI client synchronised too

        messages.AnswerNext(true);
        QSignalSpy finished(&dialog, &client::ClientMainDialog::Finished);
        dialog.ShutdownClient();
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 90000));
    }

    // The changed password and the one whose log-in replaced its old form: both salted (the
    // server stores the latter on its own thread, after the log-in was answered).
    auto serverStored = [&](const char* project) {
        XmlConfigDocument doc;
        return doc.Load(serverDir / "Config/QuillboxServer.xml")
                   ? doc.GetText({"QuillboxServer_Config", project, "User1"}, "Password")
                   : std::string();
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return quillbox::test::IsNewFormOf(serverStored("Project2"), "pw2-new"); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return quillbox::test::IsNewFormOf(serverStored("Project1"), "pw1"); }, 10000));
    const std::string serverConfig = serverDir.Read("Config/QuillboxServer.xml");
    EXPECT_EQ(serverConfig.find(HashPassword("pw2")), std::string::npos);
    // The next login of both projects works, the second with its new password.
    EXPECT_EQ(RunClientOnce(clientDir), 0) << clientDir.Read("stderr.txt");

    EXPECT_TRUE(server.Signal(SIGTERM));
    EXPECT_EQ(server.Wait(), 0);
}

}  // namespace
}  // namespace quillbox
