#include "setup/gui/CClientDialog.h"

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

CClientDialog::CClientDialog(const SetupContext& context, std::string_view clientPasswordKey,
                             QWidget* parent)
    : CSetupSheet(context, kCaption, parent), sheet_(clientPasswordKey) {
    QPushButton* searchInstall = nullptr;
    QPushButton* searchRoot = nullptr;

    SheetRows general("General", this);
    installFolder_ = general.AddField("Install folder:", "1016",
                                      "A new folder; \"Search...\" adds Quillbox_Client to it",
                                      &searchInstall, "Search...", "1017");
    clientName_ = general.AddField("Client name:", "1004",
                                   "Enter a short description of this client,\nwhich is needed "
                                   "to identify the client on the server.");
    globalKey_ =
        general.AddField("Global key:", "1005", "must be identical to the one used on the server!");
    serverAddress_ =
        general.AddField("Server address:", "1006", "IP address or DNS name of the server");
    port_ = general.AddField("Server listen port:", "1007", "The port the server listens on");
    AcceptDigitsOnly(port_);

    SheetRows project("Setup your first project", this);
    projectName_ = project.AddField("Project name:", "1008", "A project of the server");
    rootPath_ = project.AddField("Rootpath:", "1009", "The local folder for the project's files",
                                 &searchRoot, "Search...", "1010");
    userName_ = project.AddField("User name:", "1011", "Your user name on the server");
    password_ = project.AddField("Password:", "1012", "Your password on the server");
    password_->setEchoMode(QLineEdit::Password);

    SheetRows::AlignColumns({&general, &project});
    FinishLayout({general.Box(), project.Box()}, QString(), "1014", "1013");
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
    sheet_.Initialise();
}

void CClientDialog::ReadFields() {
    sheet_.installFolder = S(installFolder_);
    sheet_.clientName = S(clientName_);
    sheet_.globalKey = S(globalKey_);
    sheet_.serverAddress = S(serverAddress_);
    sheet_.port = S(port_);
    sheet_.projectName = S(projectName_);
    sheet_.rootPath = S(rootPath_);
    sheet_.userName = S(userName_);
    sheet_.password = S(password_);
}

void CClientDialog::ShowFields() {
    installFolder_->setText(Q(sheet_.installFolder));
    clientName_->setText(Q(sheet_.clientName));
    globalKey_->setText(Q(sheet_.globalKey));
    serverAddress_->setText(Q(sheet_.serverAddress));
    port_->setText(Q(sheet_.port));
    projectName_->setText(Q(sheet_.projectName));
    rootPath_->setText(Q(sheet_.rootPath));
    userName_->setText(Q(sheet_.userName));
    password_->setText(Q(sheet_.password));
}

void CClientDialog::OnInstallFolderLeft() {
    ReadFields();
    sheet_.OnInstallFolderLeft();
    ShowFields();
}

void CClientDialog::OnInstall() {
    ReadFields();
    SheetResult<ClientInstallValues> result = sheet_.OnInstall();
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
