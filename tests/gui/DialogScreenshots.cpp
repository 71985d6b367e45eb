// Renders the dialogs of the remote tool, setup and Keyloom into PNG files, each in a state a
// user meets: the setup sheets filled in, the progress dialog after a real installation into a
// temporary folder, the remote dialog after a ping of a server on loopback, Keyloom with a
// result. Usage: DialogScreenshots FOLDER (offscreen unless QT_QPA_PLATFORM says otherwise).
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "ScriptedMessages.h"
#include "ScriptedPrompts.h"
#include "common/gui/DialogStart.h"
#include "common/gui/ProgramIcons.h"
#include "keyloom/gui/KeyloomDialog.h"
#include "remote/gui/RemoteDialog.h"
#include "remote/gui/RemotePasswordDialog.h"
#include "setup/FakeDistribution.h"
#include "setup/ServerInstallation.h"
#include "setup/gui/ClientSheetDialog.h"
#include "setup/gui/InstallProgressDialog.h"
#include "setup/gui/ServerSheetDialog.h"
#include "setup/gui/SetupChoiceDialog.h"
#include "support/FakeServer.h"
#include "support/TempDir.h"

namespace {

using namespace quillbox;

QString outFolder;
int failures = 0;

// Shows the window, lets it lay itself out and writes what it shows.
void Shoot(QWidget& window, const char* name) {
    window.show();
    window.adjustSize();
    window.activateWindow();
    QApplication::processEvents();
    QTest::qWait(50);
    // Activation selects the focused field's text; a user looking at the window sees none.
    if (auto* field = qobject_cast<QLineEdit*>(window.focusWidget())) {
        field->deselect();
        field->end(false);
    }
    const QString path = QDir(outFolder).filePath(QString(name) + ".png");
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "DialogScreenshots: cannot write %s\n", qPrintable(path));
        ++failures;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

void Type(QWidget& window, const char* id, const QString& text) {
    auto* field = window.findChild<QLineEdit*>(id);
    field->setFocus();
    field->setText(text);
}

void Click(QWidget& window, const char* id) {
    QTest::mouseClick(window.findChild<QPushButton*>(id), Qt::LeftButton);
}

// Runs the event loop until done holds (at most limitMs).
bool WaitFor(const std::function<bool()>& done, int limitMs = 20000) {
    for (int waited = 0; waited < limitMs && !done(); waited += 20) {
        QTest::qWait(20);
    }
    return done();
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "Usage: DialogScreenshots FOLDER\n");
        return 2;
    }
    outFolder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(outFolder);
    gui::LoadDialogIcons();

    test::ScriptedMessages messages;
    test::ScriptedPrompts prompts;
    const setup::SetupContext context{messages, prompts, QUrl("file:///README.md"),
                                      QUrl("file:///README.md#quillboxsetup")};
    test::TempDir tmp;

    {
        QApplication::setWindowIcon(gui::SvgIcon(gui::kSetupIcon));
        setup::SetupChoiceDialog first(context);
        Shoot(first, "setup-first-dialog");

        setup::ServerSheetDialog server(context);
        server.show();
        prompts.ChooseNext("/home/admin");
        Click(server, "1015");
        Click(server, "1013");
        Type(server, "1016", "50000");
        Type(server, "1017", "Handbook");
        Type(server, "1021", "alice");
        Type(server, "1020", "correct horse");
        Type(server, "1028", "correct horse");
        Type(server, "1022", "Writers");
        Type(server, "1023", "Alice Example");
        Type(server, "1024", "alice@example.org");
        Shoot(server, "setup-server-sheet");

        setup::ClientSheetDialog client(context);
        client.show();
        prompts.ChooseNext("/home/alice");
        Click(client, "1017");
        Type(client, "1004", "Alice's desk");
        // The key the server sheet generated: a client needs exactly that one.
        Type(client, "1005", server.findChild<QLineEdit*>("1006")->text());
        Type(client, "1006", "files.example.org");
        Type(client, "1007", "50000");
        Type(client, "1008", "Handbook");
        Type(client, "1011", "alice");
        Type(client, "1012", "correct horse");
        Type(client, "1019", "correct horse");
        Shoot(client, "setup-client-sheet");

        // A real installation from a distribution laid out with stand-in programs.
        const std::string dist = test::LayOutDistribution(tmp / "dist");
        prompts.ChooseNext(QString::fromStdString(tmp / "target"));
        QDir().mkpath(QString::fromStdString(tmp / "target"));
        Click(server, "1015");
        server.findChild<QLineEdit*>("1020")->setText("correct horse");
        server.findChild<QLineEdit*>("1028")->setText("correct horse");
        Click(server, "1025");
        setup::InstallProgressDialog progress(prompts);
        const setup::ServerInstallValues values = *server.Values();
        progress.Start([values, dist](const setup::InstallCallbacks& callbacks) {
            return setup::RunServerInstallation(values, dist, callbacks);
        });
        progress.show();
        if (!WaitFor([&progress] { return progress.IsDone(); })) {
            std::fprintf(stderr, "DialogScreenshots: the installation did not end\n");
            ++failures;
        }
        Shoot(progress, "setup-progress-dialog");
    }

    {
        QApplication::setWindowIcon(gui::SvgIcon(gui::kRemoteIcon));
        test::FakeServer server("global-key");
        remote::RemoteDialog dialog(tmp.path(), messages, prompts);
        dialog.show();
        Type(dialog, "1001", "127.0.0.1");
        Type(dialog, "1002", QString::number(server.Port()));
        Type(dialog, "1007", "global-key");
        Type(dialog, "1003", "remote password");
        bool finished = false;
        QObject::connect(&dialog, &remote::RemoteDialog::ActionFinished,
                         [&finished] { finished = true; });
        Click(dialog, "1008");
        if (!WaitFor([&finished] { return finished; })) {
            std::fprintf(stderr, "DialogScreenshots: the ping did not end\n");
            ++failures;
        }
        Shoot(dialog, "remote-after-ping");

        remote::RemotePasswordDialog change(messages);
        Type(change, "1007", "remote password");
        Type(change, "1008", "new password");
        Type(change, "1009", "new password");
        Shoot(change, "remote-change-password");
    }

    {
        QApplication::setWindowIcon(gui::SvgIcon(gui::kKeyloomIcon));
        keyloom::KeyloomDialog dialog(messages);
        dialog.show();
        Type(dialog, "1000", "correct horse");
        Click(dialog, "1001");
        Shoot(dialog, "keyloom-result");
    }
    return failures == 0 ? 0 : 1;
}
