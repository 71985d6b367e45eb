#include "setup/gui/SetupWizard.h"

#include "setup/ClientInstallation.h"
#include "setup/ServerInstallation.h"
#include "setup/gui/CClientDialog.h"
#include "setup/gui/CInstallDialog.h"
#include "setup/gui/CQuillboxSetupDlg.h"
#include "setup/gui/CServerDialog.h"

namespace quillbox::setup {

SetupWizard::SetupWizard(std::string distributionFolder, SetupContext context,
                         std::string clientPasswordKey, QObject* parent)
    : QObject(parent),
      distributionFolder_(std::move(distributionFolder)),
      context_(context),
      clientPasswordKey_(std::move(clientPasswordKey)) {}

SetupWizard::~SetupWizard() {
    delete first_;
    delete server_;
    delete client_;
    delete install_;
}

CQuillboxSetupDlg* SetupWizard::FirstDialog() const {
    return first_;
}

CServerDialog* SetupWizard::ServerDialog() const {
    return server_;
}

CClientDialog* SetupWizard::ClientDialog() const {
    return client_;
}

CInstallDialog* SetupWizard::InstallDialog() const {
    return install_;
}

void SetupWizard::Start() {
    first_ = new CQuillboxSetupDlg(context_);
    connect(first_, &QDialog::accepted, this, &SetupWizard::OnContinue);
    connect(first_, &QDialog::rejected, this, [this] { emit Finished(1); });
    first_->show();
}

void SetupWizard::Close(QWidget* window) {
    if (window != nullptr) {
        window->hide();
        window->deleteLater();
    }
}

void SetupWizard::OnContinue() {
    if (first_->Choice() == CQuillboxSetupDlg::kServer) {
        server_ = new CServerDialog(context_);
        OpenSheet(server_.data(), RunServerInstallation);
    } else {
        client_ = new CClientDialog(context_, clientPasswordKey_);
        OpenSheet(client_.data(), RunClientInstallation);
    }
    // The sheet takes the first dialog's place.
    Close(first_);
}

template <typename Sheet, typename Installation>
void SetupWizard::OpenSheet(Sheet* sheet, Installation installation) {
    const std::string dist = distributionFolder_;
    connect(sheet, &QDialog::accepted, this, [this, sheet, dist, installation] {
        OnSheetAccepted(sheet,
                        [values = *sheet->Values(), dist, installation](const InstallCallbacks& c) {
                            return installation(values, dist, c);
                        });
    });
    connect(sheet, &QDialog::rejected, this, [this] { emit Finished(1); });
    sheet->show();
}

template <typename Sheet, typename Run>
void SetupWizard::OnSheetAccepted(Sheet* sheet, Run run) {
    install_ = new CInstallDialog(context_.prompts);
    CInstallDialog* progress = install_;
    connect(progress, &QDialog::accepted, this,
            [this, progress] { emit Finished(progress->Completed() ? 0 : 1); });
    progress->show();
    Close(sheet);
    progress->Start(std::move(run));
}

}  // namespace quillbox::setup
