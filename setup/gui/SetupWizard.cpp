#include "setup/gui/SetupWizard.h"

#include <QProcess>
#include <QPushButton>
#include <type_traits>

#include "common/gui/MessagePresenter.h"
#include "setup/ClientInstallation.h"
#include "setup/ServerInstallation.h"
#include "setup/gui/ClientSheetDialog.h"
#include "setup/gui/InstallProgressDialog.h"
#include "setup/gui/ServerSheetDialog.h"
#include "setup/gui/SetupChoiceDialog.h"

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

SetupChoiceDialog* SetupWizard::FirstDialog() const {
    return first_;
}

ServerSheetDialog* SetupWizard::ServerDialog() const {
    return server_;
}

ClientSheetDialog* SetupWizard::ClientDialog() const {
    return client_;
}

InstallProgressDialog* SetupWizard::InstallDialog() const {
    return install_;
}

void SetupWizard::Start() {
    first_ = new SetupChoiceDialog(context_);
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
    if (first_->Choice() == SetupChoiceDialog::kServer) {
        server_ = new ServerSheetDialog(context_);
        OpenSheet(server_.data(), RunServerInstallation);
    } else {
        client_ = new ClientSheetDialog(context_, clientPasswordKey_);
        OpenSheet(client_.data(), RunClientInstallation);
    }
    // The sheet takes the first dialog's place.
    Close(first_);
}

template <typename Sheet, typename Installation>
void SetupWizard::OpenSheet(Sheet* sheet, Installation installation) {
    const std::string dist = distributionFolder_;
    connect(sheet, &QDialog::accepted, this, [this, sheet, dist, installation] {
        const auto values = *sheet->Values();
        OnSheetAccepted(sheet, [values, dist, installation](const InstallCallbacks& c) {
            return installation(values, dist, c);
        });
        if constexpr (std::is_same_v<Sheet, ServerSheetDialog>) {
            OfferNextSteps(values);
        }
    });
    connect(sheet, &QDialog::rejected, this, [this] { emit Finished(1); });
    sheet->show();
}

void SetupWizard::OfferNextSteps(const ServerInstallValues& server) {
    InstallProgressDialog* progress = install_;
    QPushButton* client = progress->AddNextStep("Install a client next", "1004");
    QPushButton* start = progress->AddNextStep("Start the server now", "1005");
    connect(client, &QPushButton::clicked, this,
            [this, progress, key = server.globalKey, port = server.port] {
                client_ = new ClientSheetDialog(context_, clientPasswordKey_);
                client_->TakeServer(key, port);
                OpenSheet(client_.data(), RunClientInstallation);
                Close(progress);
            });
    connect(start, &QPushButton::clicked, this, [this, start, folder = server.installFolder] {
        const QString program = QString::fromStdString(folder + "/QuillboxServer");
        const bool started = QProcess::startDetached(program, {}, QString::fromStdString(folder));
        start->setEnabled(!started);
        context_.messages.ShowMessage(
            install_, InstallProgressDialog::kCaption,
            started ? QString("The server starts: its icon appears in the notification area.")
                    : QString("The server could not be started: ") + program,
            started ? gui::MessagePresenter::Kind::Information
                    : gui::MessagePresenter::Kind::Warning);
    });
}

template <typename Sheet, typename Run>
void SetupWizard::OnSheetAccepted(Sheet* sheet, Run run) {
    install_ = new InstallProgressDialog(context_.prompts);
    InstallProgressDialog* progress = install_;
    connect(progress, &QDialog::accepted, this,
            [this, progress] { emit Finished(progress->Completed() ? 0 : 1); });
    progress->show();
    Close(sheet);
    progress->Start(std::move(run));
}

}  // namespace quillbox::setup
