#include "setup/gui/ServerSheetDialog.h"

#include <QLineEdit>
#include <QPushButton>

#include "setup/gui/SheetRows.h"

namespace quillbox::setup {

ServerSheetDialog::ServerSheetDialog(const SetupContext& context, QWidget* parent)
    : SheetDialog(context, kCaption, parent) {
    QPushButton* searchInstall = nullptr;
    QPushButton* generate = nullptr;
    QPushButton* searchRoot = nullptr;

    SheetRows general("General", this);
    QLineEdit* installFolder =
        Bind(general.AddField("Install folder:", "1014",
                              "A new folder; \"Search...\" adds Quillbox_Server to it",
                              &searchInstall, "Search...", "1015"),
             sheet_.installFolder);
    Bind(general.AddField("Global key:", "1006", "Press 'Generate' to  create a random Global key.",
                          &generate, "Generate", "1013"),
         sheet_.globalKey);
    AcceptDigitsOnly(Bind(general.AddField("Server listen port:", "1016",
                                           "Enter a free port on this machine, e.g. 50000"),
                          sheet_.port));
    QCheckBox* older =
        general.AddCheck("Also serve clients that speak only the old, unprotected wire", "1027");
    connect(older, &QCheckBox::toggled, this, [this](bool on) { sheet_.acceptOlderClients = on; });

    SheetRows project("Setup your first project", this);
    Bind(project.AddField("Project name:", "1017", "The name clients ask for"), sheet_.projectName);
    Bind(project.AddField("Rootpath:", "1018", "The folder that holds the project's files",
                          &searchRoot, "Search...", "1019"),
         sheet_.rootPath);
    Bind(project.AddField("First user name:", "1021", "The name the user logs in with"),
         sheet_.userName);
    QLineEdit* password =
        Bind(project.AddField("Password:", "1020", "The user's password"), sheet_.password);
    password->setEchoMode(QLineEdit::Password);
    AddRepeat(password, project.AddField("Repeat password:", "1028", "The same password again"));
    Bind(project.AddField("First user group:", "1022",
                          "The group that may see and write the whole project"),
         sheet_.groupName);
    MarkOptional(
        Bind(project.AddField("Real name of the user:", "1023", "Optional"), sheet_.realName));
    MarkOptional(Bind(project.AddField("Email address of the user:", "1024", "Optional"),
                      sheet_.emailAddress));

    SheetRows::AlignColumns({&general, &project});
    FinishLayout({general.Box(), project.Box()},
                 "All data entered in this sheet will only be stored on your server!", "1026",
                 "1025");
    WatchInstallFolder(installFolder, [this] { sheet_.OnInstallFolderLeft(); });
    OnFolderSearch(searchInstall,
                   [this](const std::string& folder) { sheet_.OnInstallFolderChosen(folder); });
    OnFolderSearch(searchRoot,
                   [this](const std::string& folder) { sheet_.OnRootPathChosen(folder); });
    connect(generate, &QPushButton::clicked, this,
            [this] { EditValues([this] { sheet_.OnGenerate(); }); });
    sheet_.Initialise();
}

void ServerSheetDialog::OnInstall() {
    ReadValues();
    AcceptInstall(sheet_.OnInstall(), values_);
}

}  // namespace quillbox::setup
