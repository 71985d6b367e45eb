// Setup's windows in their order: the first dialog, the chosen sheet, then the progress dialog
// running the installation the command line runs too. Each window closes as the next one opens;
// Finished gives the program's exit code. GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <string>

#include "common/crypto/Credentials.h"
#include "setup/InstallValues.h"
#include "setup/gui/SheetDialog.h"

namespace quillbox::setup {

class ClientSheetDialog;
class InstallProgressDialog;
class SetupChoiceDialog;
class ServerSheetDialog;

class SetupWizard : public QObject {
    Q_OBJECT

  public:
    // distributionFolder holds bin and config; clientPasswordKey encrypts a client's password.
    SetupWizard(std::string distributionFolder, SetupContext context,
                std::string clientPasswordKey = std::string(kDefaultClientPasswordKey),
                QObject* parent = nullptr);
    ~SetupWizard() override;

    // Shows the first dialog.
    void Start();

    // The window of each step while it is open, for tests and screenshots.
    SetupChoiceDialog* FirstDialog() const;
    ServerSheetDialog* ServerDialog() const;
    ClientSheetDialog* ClientDialog() const;
    InstallProgressDialog* InstallDialog() const;

  signals:
    // 0 once the installation completed and "Done" was pressed; 1 when setup ended otherwise.
    void Finished(int exitCode);

  private:
    void OnContinue();
    // Shows the sheet; once accepted, installation runs with its values in the progress dialog.
    template <typename Sheet, typename Installation>
    void OpenSheet(Sheet* sheet, Installation installation);
    template <typename Sheet, typename Run>
    void OnSheetAccepted(Sheet* sheet, Run run);
    void Close(QWidget* window);
    // After a completed server installation: "Install a client next" (the client sheet with
    // this server's key and port) and "Start the server now" (the installed tray server).
    void OfferNextSteps(const ServerInstallValues& server);

    std::string distributionFolder_;
    SetupContext context_;
    std::string clientPasswordKey_;
    QPointer<SetupChoiceDialog> first_;
    QPointer<ServerSheetDialog> server_;
    QPointer<ClientSheetDialog> client_;
    QPointer<InstallProgressDialog> install_;
};

}  // namespace quillbox::setup
