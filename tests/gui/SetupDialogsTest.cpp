// Setup's dialogs driven as a user drives them: the first dialog and the order of the windows,
// the sheets' fields and rules, and the progress dialog with its Retry/Cancel questions, on a
// distribution laid out with stand-in programs.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <span>
#include <thread>

#include "DialogDriver.h"
#include "ScriptedMessages.h"
#include "ScriptedPrompts.h"
#include "common/crypto/Credentials.h"
#include "setup/ClientInstallation.h"
#include "setup/FakeDistribution.h"
#include "setup/InstallRecorder.h"
#include "setup/ServerInstallation.h"
#include "setup/gui/ClientSheetDialog.h"
#include "setup/gui/InstallProgressDialog.h"
#include "setup/gui/ServerSheetDialog.h"
#include "setup/gui/SetupChoiceDialog.h"
#include "setup/gui/SetupWizard.h"
#include "support/StoredForms.h"
#include "support/TempDir.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::setup {
namespace {

namespace fs = std::filesystem;
using test::Click;
using test::Control;
using test::FieldText;
using test::Focus;
using test::TextOf;
using test::Type;
using test::TypeAll;

// Clicks the radio button on its indicator (a click right of its text would miss it).
void Choose(const QWidget& window, const char* id) {
    QRadioButton* radio = Control<QRadioButton>(window, id);
    ASSERT_NE(radio, nullptr);
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
}

bool IsKeyText(const QString& s) {
    return s.size() == 32 &&
           s.toStdString().find_first_not_of("0123456789abcdef") == std::string::npos;
}

class SetupDialogsTest : public ::testing::Test {
  protected:
    test::ScriptedMessages messages;
    test::ScriptedPrompts prompts;
    SetupContext context{messages, prompts, QUrl("file:///dist/README.md"),
                         QUrl("file:///dist/README.md#quillboxsetup")};
    test::TempDir tmp;

    // Empties each field in turn: "Install" shows the box, gives no values and leaves the sheet
    // open; the field gets its text back.
    template <class Sheet>
    void ExpectEveryFieldNeeded(Sheet& sheet, std::span<const FieldText> fields,
                                const char* installId) {
        for (const auto& [id, text] : fields) {
            Type(sheet, id, "");
            Click(sheet, installId);
            EXPECT_TRUE(messages.Texts().back().startsWith("Fill in all fields!\nMissing: "))
                << id << " " << messages.Texts().back().toStdString();
            EXPECT_FALSE(sheet.Values().has_value());
            EXPECT_TRUE(sheet.isVisible());
            Type(sheet, id, text);
        }
    }
};

TEST_F(SetupDialogsTest, FirstDialogChoosesTheSheetThatTakesItsPlace) {
    for (const bool client : {false, true}) {
        SCOPED_TRACE(client ? "client" : "server");
        SetupWizard wizard(tmp.path(), context);
        wizard.Start();
        SetupChoiceDialog* first = wizard.FirstDialog();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->windowTitle(), "Quillbox - setup");
        EXPECT_TRUE(Control<QRadioButton>(*first, "1000")->isChecked());
        EXPECT_EQ(Control<QRadioButton>(*first, "1000")->text(), "First step: Server");
        EXPECT_EQ(Control<QRadioButton>(*first, "1001")->text(), "Second step: Client");
        Click(*first, "1004");
        ASSERT_EQ(prompts.Urls().size(), client ? 2u : 1u);
        EXPECT_EQ(prompts.Urls().back(), context.website);
        if (client) {
            Choose(*first, "1001");
        }
        Click(*first, "1002");
        EXPECT_TRUE(test::EventuallyInGui([&] { return wizard.FirstDialog() == nullptr; }));
        QDialog* sheet = client ? static_cast<QDialog*>(wizard.ClientDialog())
                                : static_cast<QDialog*>(wizard.ServerDialog());
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->windowTitle(),
                  client ? "Quillbox - setup a client" : "Quillbox - setup a server");
    }
}

TEST_F(SetupDialogsTest, CancelEndsSetupFromTheFirstDialogAndFromASheet) {
    for (const bool onSheet : {false, true}) {
        SetupWizard wizard(tmp.path(), context);
        int code = -1;
        QObject::connect(&wizard, &SetupWizard::Finished, [&code](int c) { code = c; });
        wizard.Start();
        if (onSheet) {
            Click(*wizard.FirstDialog(), "1002");
            Click(*wizard.ServerDialog(), "1003");
        } else {
            Click(*wizard.FirstDialog(), "1003");
        }
        EXPECT_EQ(code, 1);
        EXPECT_EQ(wizard.InstallDialog(), nullptr);
    }
}

// The sheets differ in their ids; the rules are the same.
struct SheetIds {
    const char* installFolder;
    const char* searchInstall;
    const char* rootPath;
    const char* searchRoot;
    const char* other;  // a field to move the focus to
    const char* product;
};

template <typename Sheet>
void CheckFolderRules(Sheet& sheet, test::ScriptedPrompts& prompts, const SheetIds& ids) {
    SCOPED_TRACE(ids.product);
    test::ShowActive(sheet);

    // The chooser's folder gets the product folder, and the root path follows.
    prompts.ChooseNext("/home/me");
    Click(sheet, ids.searchInstall);
    EXPECT_EQ(TextOf(sheet, ids.installFolder), QString("/home/me/") + ids.product);
    EXPECT_EQ(TextOf(sheet, ids.rootPath), QString("/home/me/") + ids.product + "/Rootfolder");
    // A cancelled chooser changes nothing.
    Click(sheet, ids.searchInstall);
    Click(sheet, ids.searchRoot);
    EXPECT_EQ(TextOf(sheet, ids.installFolder), QString("/home/me/") + ids.product);

    // Leaving the install folder field applies the rule when the folder changed.
    Focus(sheet, ids.installFolder);
    Type(sheet, ids.installFolder, "/srv/qb");
    Focus(sheet, ids.other);
    EXPECT_EQ(TextOf(sheet, ids.rootPath), "/srv/qb/Rootfolder");
    // A root path typed by hand survives while the install folder stays.
    Type(sheet, ids.rootPath, "/data/projects");
    Focus(sheet, ids.installFolder);
    Focus(sheet, ids.other);
    EXPECT_EQ(TextOf(sheet, ids.rootPath), "/data/projects");
    prompts.ChooseNext("/data/chosen");
    Click(sheet, ids.searchRoot);
    EXPECT_EQ(TextOf(sheet, ids.rootPath), "/data/chosen");
    Focus(sheet, ids.installFolder);
    Type(sheet, ids.installFolder, "/srv/qb2");
    Focus(sheet, ids.other);
    EXPECT_EQ(TextOf(sheet, ids.rootPath), "/srv/qb2/Rootfolder");
}

TEST_F(SetupDialogsTest, BothSheetsFollowTheRootPathRule) {
    ServerSheetDialog server(context);
    CheckFolderRules(server, prompts, {"1014", "1015", "1018", "1019", "1016", "Quillbox_Server"});
    ClientSheetDialog client(context);
    CheckFolderRules(client, prompts, {"1016", "1017", "1009", "1010", "1004", "Quillbox_Client"});
    EXPECT_EQ(prompts.FolderChoosers(), 8);
}

TEST_F(SetupDialogsTest, ServerSheetGeneratesKeysAndInstallsOnlyWhenComplete) {
    ServerSheetDialog sheet(context);
    test::ShowActive(sheet);
    EXPECT_EQ(Control<QLabel>(sheet, "1006-help")->text(),
              "Press 'Generate' to  create a random Global key.");
    EXPECT_EQ(Control<QLineEdit>(sheet, "1020")->echoMode(), QLineEdit::Password);
    Click(sheet, "1013");
    const QString first = TextOf(sheet, "1006");
    Click(sheet, "1013");
    EXPECT_TRUE(IsKeyText(first)) << first.toStdString();
    EXPECT_TRUE(IsKeyText(TextOf(sheet, "1006")));
    EXPECT_NE(TextOf(sheet, "1006"), first);

    const FieldText mandatory[] = {{"1014", "/srv/qb"},   {"1016", "50000"},  {"1017", "Handbook"},
                                   {"1018", "/srv/root"}, {"1021", "alice"},  {"1020", "pa55"},
                                   {"1028", "pa55"},      {"1022", "Writers"}};
    TypeAll(sheet, mandatory);
    ExpectEveryFieldNeeded(sheet, mandatory, "1025");
    Type(sheet, "1006", "");
    Click(sheet, "1025");
    EXPECT_EQ(messages.Texts().back(), "Fill in all fields!\nMissing: Global key");
    // The password must be typed alike twice.
    Type(sheet, "1006", "k3y-k3y-k3y-k3y-k3y");
    Type(sheet, "1028", "pa56");
    Click(sheet, "1025");
    EXPECT_EQ(messages.Texts().back(),
              "The two passwords differ: type the same password in both fields.");
    EXPECT_FALSE(sheet.Values().has_value());
    Type(sheet, "1028", "");
    Click(sheet, "1025");
    EXPECT_EQ(messages.Texts().back(), "Fill in all fields!\nMissing: Repeat password");
    Type(sheet, "1028", "pa55");
    Type(sheet, "1006", "k3y-k3y-k3y-k3y-k3y");
    Click(sheet, "1026");
    EXPECT_EQ(prompts.Urls().back(), context.installHelp);

    // Real name and e-mail address may stay empty.
    Click(sheet, "1025");
    ASSERT_TRUE(sheet.Values().has_value());
    const ServerInstallValues& v = *sheet.Values();
    EXPECT_EQ(v.installFolder, "/srv/qb");
    EXPECT_EQ(v.rootPath, "/srv/root");
    EXPECT_EQ(v.globalKey, "k3y-k3y-k3y-k3y-k3y");
    EXPECT_TRUE(quillbox::test::IsNewFormOf(v.passwordHash, "pa55")) << v.passwordHash;
    EXPECT_EQ(v.realName, "empty");
    EXPECT_EQ(v.emailAddress, "empty");
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(SetupDialogsTest, ClientSheetNeedsAllNineFieldsAndEncryptsThePassword) {
    ClientSheetDialog sheet(context, "Zq8RtW3mVn6Kp1Ls");
    test::ShowActive(sheet);
    EXPECT_EQ(Control<QLabel>(sheet, "1005-help")->text(),
              "must be identical to the one used on the server!");
    const FieldText fields[] = {
        {"1016", "/home/me/qb"},      {"1004", "desk"},  {"1005", "k3y-k3y-k3y-k3y-k3y"},
        {"1006", "127.0.0.1"},        {"1007", "50000"}, {"1008", "Handbook"},
        {"1009", "/home/me/qb/root"}, {"1011", "alice"}, {"1012", "Tr0ub4dor&3-xyz!"},
        {"1019", "Tr0ub4dor&3-xyz!"}};
    TypeAll(sheet, fields);
    ExpectEveryFieldNeeded(sheet, fields, "1013");
    Click(sheet, "1013");
    ASSERT_TRUE(sheet.Values().has_value());
    const ClientInstallValues& v = *sheet.Values();
    EXPECT_EQ(v.encryptedPassword, EncryptClientPassword("Tr0ub4dor&3-xyz!", "Zq8RtW3mVn6Kp1Ls"));
    EXPECT_EQ(v.clientPasswordKey, "Zq8RtW3mVn6Kp1Ls");
    EXPECT_EQ(v.encryptedPassword.size(), 64u);
    EXPECT_EQ(v.serverAddress, "127.0.0.1");
    EXPECT_EQ(v.port, "50000");
}

// A folder typed without a leading "/" is taken from setup's working folder, so the installed
// configuration names the folders that were created.
TEST_F(SetupDialogsTest, RelativeFoldersBecomeAbsolute) {
    ServerSheetDialog sheet(context);
    test::ShowActive(sheet);
    TypeAll(sheet, {{"1006", "0123456789abcdef"},
                    {"1016", "1"},
                    {"1017", "P"},
                    {"1021", "u"},
                    {"1020", "p"},
                    {"1028", "p"},
                    {"1022", "g"}});
    Focus(sheet, "1014");
    Type(sheet, "1014", "srv");
    Focus(sheet, "1016");
    EXPECT_EQ(TextOf(sheet, "1018"), "srv/Rootfolder");
    Click(sheet, "1025");
    ASSERT_TRUE(sheet.Values().has_value());
    const std::string cwd = fs::current_path().string();
    EXPECT_EQ(sheet.Values()->installFolder, cwd + "/srv");
    EXPECT_EQ(sheet.Values()->rootPath, cwd + "/srv/Rootfolder");
}

TEST_F(SetupDialogsTest, ProgressDialogWaitsForTheInstallationAndAsksItsQuestions) {
    InstallProgressDialog progress(prompts);
    EXPECT_EQ(progress.windowTitle(), "Quillbox - installation in progress");
    std::atomic<bool> release{false};
    std::vector<RetryAnswer> answers;
    prompts.AnswerNext(true);  // Retry, then Cancel (the script is empty)
    progress.Start([&](const InstallCallbacks& c) {
        c.progress("Starting server installation....\n");
        answers.push_back(c.askRetry("Install folder already exist!\nPlease delete and retry..."));
        answers.push_back(c.askRetry("Install folder already exist!\nPlease delete and retry..."));
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        c.progress("Installation done \n");
        return false;
    });
    progress.show();
    ASSERT_TRUE(test::EventuallyInGui([&] { return prompts.Questions().size() == 2; }));
    QPushButton* button = Control<QPushButton>(progress, "1003");
    EXPECT_EQ(button->text(), "Wait...");
    EXPECT_FALSE(button->isEnabled());
    progress.reject();  // the close box does nothing yet
    EXPECT_TRUE(progress.isVisible());

    release = true;
    ASSERT_TRUE(test::EventuallyInGui([&] { return progress.IsDone(); }));
    EXPECT_EQ(answers, (std::vector<RetryAnswer>{RetryAnswer::Retry, RetryAnswer::Cancel}));
    EXPECT_EQ(prompts.Questions().front(),
              "Install folder already exist!\nPlease delete and retry...");
    EXPECT_EQ(progress.Text(), "Starting server installation....\nInstallation done \n");
    EXPECT_EQ(button->text(), "Done");
    EXPECT_FALSE(progress.Completed());
    Click(progress, "1003");
    EXPECT_FALSE(progress.isVisible());
}

// A dialog closed while its installation waits for an answer answers Cancel for it.
TEST_F(SetupDialogsTest, AQuestionLeftOpenIsAnsweredCancel) {
    RetryAnswer answer = RetryAnswer::Retry;
    {
        InstallProgressDialog progress(prompts);
        progress.Start([&answer](const InstallCallbacks& c) {
            answer = c.askRetry("question");
            return false;
        });
    }
    EXPECT_EQ(answer, RetryAnswer::Cancel);
}

// Through every window: the server installation of the dialogs writes the same texts and files
// as the installation the command line runs.
TEST_F(SetupDialogsTest, WizardInstallsAServerLikeTheCommandLine) {
    const std::string dist = test::LayOutDistribution(tmp / "dist");
    fs::create_directories(tmp / "target");
    SetupWizard wizard(dist, context);
    int code = -1;
    QObject::connect(&wizard, &SetupWizard::Finished, [&code](int c) { code = c; });
    wizard.Start();
    Click(*wizard.FirstDialog(), "1002");
    ServerSheetDialog& sheet = *wizard.ServerDialog();
    prompts.ChooseNext(QString::fromStdString(tmp / "target"));
    Click(sheet, "1015");
    TypeAll(sheet, {{"1006", "the-global-key-of-the-test"},
                    {"1016", "50123"},
                    {"1017", "Handbook"},
                    {"1021", "alice"},
                    {"1020", "pa55-word"},
                    {"1028", "pa55-word"},
                    {"1022", "Writers"},
                    {"1023", "Alice Example"}});
    Click(sheet, "1025");
    ASSERT_TRUE(test::EventuallyInGui([&] { return wizard.ServerDialog() == nullptr; }));
    InstallProgressDialog* progress = wizard.InstallDialog();
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(test::EventuallyInGui([&] { return progress->IsDone(); }));
    EXPECT_TRUE(progress->Completed());

    // The same values installed by the core alone, into a folder of its own.
    ServerInstallValues values;
    values.installFolder = tmp / "again/Quillbox_Server";
    values.rootPath = values.installFolder + "/Rootfolder";
    values.globalKey = "the-global-key-of-the-test";
    values.port = "50123";
    values.projectName = "Handbook";
    values.userName = "alice";
    values.passwordHash = HashPassword("pa55-word");
    values.groupName = "Writers";
    values.realName = "Alice Example";
    values.emailAddress = "empty";
    fs::create_directories(tmp / "again");
    test::InstallRecorder recorder;
    ASSERT_TRUE(RunServerInstallation(values, dist, recorder.Callbacks()));
    // The texts are the same but for the folder they name and the identity each made.
    const auto withoutFingerprint = [](std::string text) {
        const std::string hint = "--server-identity): ";
        const std::size_t at = text.find(hint);
        if (at != std::string::npos && text.size() >= at + hint.size() + 95) {
            text.replace(at + hint.size(), 95, "FINGERPRINT");
        }
        return text;
    };
    std::string joined = recorder.Joined();
    for (auto at = joined.find("/again/"); at != std::string::npos; at = joined.find("/again/")) {
        joined.replace(at, 7, "/target/");
    }
    EXPECT_EQ(withoutFingerprint(progress->Text().toStdString()), withoutFingerprint(joined));

    const std::string installed = tmp / "target/Quillbox_Server/Config/QuillboxServer.xml";
    const std::string again = tmp / "again/Quillbox_Server/Config/QuillboxServer.xml";
    XmlConfigDocument a, b;
    ASSERT_TRUE(a.Load(installed));
    ASSERT_TRUE(b.Load(again));
    const char* root = "QuillboxServer_Config";
    for (const auto& [depth, key, p1, p2] :
         std::initializer_list<std::tuple<int, const char*, const char*, const char*>>{
             {2, "GlobalKey", "General", ""},
             {2, "TCPIPListenPort", "General", ""},
             {3, "Realname", "Project1", "User1"},
             {3, "Useremail", "Project1", "User1"}}) {
        EXPECT_EQ(a.GetText(XmlPath{root, p1, p2}.Leading(depth), key),
                  b.GetText(XmlPath{root, p1, p2}.Leading(depth), key))
            << key;
    }
    // Salted afresh by each installation.
    EXPECT_TRUE(quillbox::test::IsNewFormOf(a.GetText({root, "Project1", "User1"}, "Password"),
                                            "pa55-word"));
    EXPECT_EQ(a.GetText({root, "Project1"}, "Rootpath"), tmp / "target/Quillbox_Server/Rootfolder");
    EXPECT_TRUE(fs::exists(tmp / "target/Quillbox_Server/Rootfolder/~RootRights.xml"));

    Click(*progress, "1003");
    EXPECT_EQ(code, 0);
}

// After a server installation the progress dialog offers what comes next; a client installed
// next takes this server's key and port.
TEST_F(SetupDialogsTest, AfterTheServerTheWizardOffersAClientForIt) {
    const std::string dist = test::LayOutDistribution(tmp / "dist");
    fs::create_directories(tmp / "target");
    SetupWizard wizard(dist, context);
    int code = -1;
    QObject::connect(&wizard, &SetupWizard::Finished, [&code](int c) { code = c; });
    wizard.Start();
    Click(*wizard.FirstDialog(), "1002");
    ServerSheetDialog& sheet = *wizard.ServerDialog();
    prompts.ChooseNext(QString::fromStdString(tmp / "target"));
    Click(sheet, "1015");
    TypeAll(sheet, {{"1006", "the-global-key-of-the-test"},
                    {"1016", "50124"},
                    {"1017", "Handbook"},
                    {"1021", "alice"},
                    {"1020", "pa55-word"},
                    {"1028", "pa55-word"},
                    {"1022", "Writers"}});
    Click(sheet, "1025");
    ASSERT_TRUE(test::EventuallyInGui([&] { return wizard.ServerDialog() == nullptr; }));
    InstallProgressDialog* progress = wizard.InstallDialog();
    ASSERT_NE(progress, nullptr);
    EXPECT_FALSE(Control<QPushButton>(*progress, "1004")->isVisible());
    ASSERT_TRUE(test::EventuallyInGui([&] { return progress->IsDone(); }));
    ASSERT_TRUE(progress->Completed());
    EXPECT_TRUE(Control<QPushButton>(*progress, "1005")->isVisible());
    ASSERT_TRUE(Control<QPushButton>(*progress, "1004")->isVisible());
    Click(*progress, "1004");
    ASSERT_TRUE(test::EventuallyInGui([&] { return wizard.ClientDialog() != nullptr; }));
    EXPECT_EQ(TextOf(*wizard.ClientDialog(), "1005"), "the-global-key-of-the-test");
    EXPECT_EQ(TextOf(*wizard.ClientDialog(), "1007"), "50124");
    EXPECT_EQ(TextOf(*wizard.ClientDialog(), "1006"), "localhost");
    EXPECT_EQ(code, -1);  // setup goes on with the client
}

TEST_F(SetupDialogsTest, WizardStopsAtAnExistingInstallFolderWhenTheUserCancels) {
    const std::string dist = test::LayOutDistribution(tmp / "dist");
    fs::create_directories(tmp / "target/Quillbox_Client");
    SetupWizard wizard(dist, context);
    int code = -1;
    QObject::connect(&wizard, &SetupWizard::Finished, [&code](int c) { code = c; });
    wizard.Start();
    Choose(*wizard.FirstDialog(), "1001");
    Click(*wizard.FirstDialog(), "1002");
    ClientSheetDialog& sheet = *wizard.ClientDialog();
    prompts.ChooseNext(QString::fromStdString(tmp / "target"));
    Click(sheet, "1017");
    TypeAll(sheet, {{"1004", "desk"},
                    {"1005", "0123456789abcdef"},
                    {"1006", "127.0.0.1"},
                    {"1007", "50000"},
                    {"1008", "Handbook"},
                    {"1011", "alice"},
                    {"1012", "pw"},
                    {"1019", "pw"}});
    Click(sheet, "1013");
    ASSERT_TRUE(test::EventuallyInGui([&] { return wizard.InstallDialog() != nullptr; }));
    InstallProgressDialog* progress = wizard.InstallDialog();
    ASSERT_TRUE(test::EventuallyInGui([&] { return progress->IsDone(); }));
    EXPECT_EQ(prompts.Questions(),
              QStringList({"Install folder already exist!\nPlease delete and retry..."}));
    EXPECT_EQ(progress->Text(), "Starting client installation....\n\nInstallation done \n");
    Click(*progress, "1003");
    EXPECT_EQ(code, 1);
}

}  // namespace
}  // namespace quillbox::setup
