#include "setup/gui/CServerDialog.h"

#include <QLineEdit>
#include <QPushButton>

#include "setup/gui/SheetRows.h"

namespace quillbox::setup {
namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

std::string S(const QLineEdit* field) {
    return field->text().toStdString();
}

}  // namespace

CServerDialog::CServerDialog(const SetupContext& context, QWidget* parent)
    : CSetupSheet(context, kCaption, parent) {
    QPushButton* searchInstall = nullptr;
    QPushButton* generate = nullptr;
    QPushButton* searchRoot = nullptr;

    SheetRows general("General", this);
    installFolder_ = general.AddField("Install folder:", "1014",
                                      "A new folder; \"Search...\" adds Quillbox_Server to it",
                                      &searchInstall, "Search...", "1015");
    globalKey_ =
        general.AddField("Global key:", "1006", "Press 'Generate' to  create a random Global key.",
                         &generate, "Generate", "1013");
    port_ = general.AddField("Server listen port:", "1016",
                             "Enter a free port on this machine, e.g. 50000");
    AcceptDigitsOnly(port_);

    SheetRows project("Setup your first project", this);
    projectName_ = project.AddField("Project name:", "1017", "The name clients ask for");
    rootPath_ = project.AddField("Rootpath:", "1018", "The folder that holds the project's files",
                                 &searchRoot, "Search...", "1019");
    userName_ = project.AddField("First user name:", "1021", "The name the user logs in with");
    password_ = project.AddField("Password:", "1020", "The user's password");
    password_->setEchoMode(QLineEdit::Password);
    groupName_ = project.AddField("First user group:", "1022",
                                  "The group that may see and write the whole project");
    realName_ = project.AddField("Real name of the user:", "1023", "Optional");
    emailAddress_ = project.AddField("Email address of the user:", "1024", "Optional");

    SheetRows::AlignColumns({&general, &project});
    FinishLayout({general.Box(), project.Box()},
                 "All data entered in this sheet will only be stored on your server!", "1026",
                 "1025");
    WatchInstallFolder(installFolder_);

    connect(searchInstall, &QPushButton::clicked, this, [this] {
        const QString folder = ChooseFolder();
        if (!folder.isEmpty()) {
            ReadFields();
            sheet_.OnInstallFolderChosen(folder.toStdString());
            ShowFields();
        }
    });
    connect(searchRoot, &QPushButton::clicked, this, [this] {
        const QString folder = ChooseFolder();
        if (!folder.isEmpty()) {
            ReadFields();
            sheet_.OnRootPathChosen(folder.toStdString());
            ShowFields();
        }
    });
    connect(generate, &QPushButton::clicked, this, [this] {
        ReadFields();
        sheet_.OnGenerate();
        ShowFields();
    });
    sheet_.Initialise();
}

void CServerDialog::ReadFields() {
    sheet_.installFolder = S(installFolder_);
    sheet_.globalKey = S(globalKey_);
    sheet_.port = S(port_);
    sheet_.projectName = S(projectName_);
    sheet_.rootPath = S(rootPath_);
    sheet_.userName = S(userName_);
    sheet_.password = S(password_);
    sheet_.groupName = S(groupName_);
    sheet_.realName = S(realName_);
    sheet_.emailAddress = S(emailAddress_);
}

void CServerDialog::ShowFields() {
    installFolder_->setText(Q(sheet_.installFolder));
    globalKey_->setText(Q(sheet_.globalKey));
    port_->setText(Q(sheet_.port));
    projectName_->setText(Q(sheet_.projectName));
    rootPath_->setText(Q(sheet_.rootPath));
    userName_->setText(Q(sheet_.userName));
    password_->setText(Q(sheet_.password));
    groupName_->setText(Q(sheet_.groupName));
    realName_->setText(Q(sheet_.realName));
    emailAddress_->setText(Q(sheet_.emailAddress));
}

void CServerDialog::OnInstallFolderLeft() {
    ReadFields();
    sheet_.OnInstallFolderLeft();
    ShowFields();
}

void CServerDialog::OnInstall() {
    ReadFields();
    SheetResult<ServerInstallValues> result = sheet_.OnInstall();
    if (!result.values) {
        ShowMessage(result.message);
        return;
    }
    result.values->installFolder = AbsolutePath(result.values->installFolder);
    result.values->rootPath = AbsolutePath(result.values->rootPath);
    values_ = std::move(result.values);
    accept();
}

}  // namespace quillbox::setup
