#include "setup/gui/ClientSheetDialog.h"

#include <QLineEdit>
#include <QPushButton>

#include "setup/gui/SheetRows.h"

namespace quillbox::setup {

ClientSheetDialog::ClientSheetDialog(const SetupContext& context,
                                     std::string_view clientPasswordKey, QWidget* parent)
    : SheetDialog(context, kCaption, parent), sheet_(clientPasswordKey) {
    QPushButton* searchInstall = nullptr;
    QPushButton* searchRoot = nullptr;

    SheetRows general("General", this);
    QLineEdit* installFolder =
        Bind(general.AddField("Install folder:", "1016",
                              "A new folder; \"Search...\" adds Quillbox_Client to it",
                              &searchInstall, "Search...", "1017"),
             sheet_.installFolder);
    Bind(general.AddField("Client name:", "1004",
                          "Enter a short description of this client,\nwhich is needed "
                          "to identify the client on the server."),
         sheet_.clientName);
    Bind(
        general.AddField("Global key:", "1005", "must be identical to the one used on the server!"),
        sheet_.globalKey);
    Bind(general.AddField("Server address:", "1006", "IP address or DNS name of the server"),
         sheet_.serverAddress);
    AcceptDigitsOnly(
        Bind(general.AddField("Server listen port:", "1007", "The port the server listens on"),
             sheet_.port));
    MarkOptional(Bind(general.AddField("Server identity:", "1018",
                                       "Optional: the fingerprint the server's setup showed;\n"
                                       "empty trusts the server met first"),
                      sheet_.serverIdentity));

    SheetRows project("Setup your first project", this);
    Bind(project.AddField("Project name:", "1008", "A project of the server"), sheet_.projectName);
    Bind(project.AddField("Rootpath:", "1009", "The local folder for the project's files",
                          &searchRoot, "Search...", "1010"),
         sheet_.rootPath);
    Bind(project.AddField("User name:", "1011", "Your user name on the server"), sheet_.userName);
    QLineEdit* password =
        Bind(project.AddField("Password:", "1012", "Your password on the server"), sheet_.password);
    password->setEchoMode(QLineEdit::Password);
    AddRepeat(password, project.AddField("Repeat password:", "1019", "The same password again"));

    SheetRows::AlignColumns({&general, &project});
    FinishLayout({general.Box(), project.Box()}, QString(), "1014", "1013");
    WatchInstallFolder(installFolder, [this] { sheet_.OnInstallFolderLeft(); });
    OnFolderSearch(searchInstall,
                   [this](const std::string& folder) { sheet_.OnInstallFolderChosen(folder); });
    OnFolderSearch(searchRoot,
                   [this](const std::string& folder) { sheet_.OnRootPathChosen(folder); });
    sheet_.Initialise();
}

void ClientSheetDialog::TakeServer(const std::string& globalKey, const std::string& port) {
    EditValues([&] {
        sheet_.globalKey = globalKey;
        sheet_.port = port;
        sheet_.serverAddress = "localhost";
    });
}

void ClientSheetDialog::OnInstall() {
    ReadValues();
    AcceptInstall(sheet_.OnInstall(), values_);
}

}  // namespace quillbox::setup
