#include "remote/gui/RemoteDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include "common/gui/DialogPrompts.h"
#include "common/gui/MessagePresenter.h"
#include "common/gui/PlainButton.h"
#include "remote/UploadCheck.h"
#include "remote/gui/RemoteActionRunner.h"
#include "remote/gui/RemotePasswordDialog.h"

namespace quillbox::remote {
namespace {

constexpr int kTransferRefreshMs = 100;

protocol::ClientSessionSettings WithStopFlag(protocol::ClientSessionSettings settings,
                                             const std::atomic<bool>* stop) {
    settings.shuttingDown = stop;
    return settings;
}

QLineEdit* Field(const char* id, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(id);
    return field;
}

}  // namespace

RemoteDialog::RemoteDialog(std::string workFolder, gui::MessagePresenter& messages,
                           gui::DialogPrompts& prompts, protocol::ClientSessionSettings settings,
                           QWidget* parent)
    : QDialog(parent),
      workFolder_(std::move(workFolder)),
      messages_(messages),
      prompts_(prompts),
      tool_(workFolder_, WithStopFlag(std::move(settings), &stopping_)),
      runner_(new RemoteActionRunner(this)),
      transferTimer_(new QTimer(this)) {
    setWindowTitle(kCaption);

    address_ = Field("1001", this);
    address_->setPlaceholderText("host name, IPv4 or IPv6 address");
    port_ = Field("1002", this);
    port_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,5}"), port_));
    port_->setMaximumWidth(90);
    globalKey_ = Field("1007", this);
    // Both are secrets: shown masked, like every password.
    globalKey_->setEchoMode(QLineEdit::Password);
    password_ = Field("1003", this);
    password_->setEchoMode(QLineEdit::Password);

    change_ = gui::PlainButton("Change", "1006", this);
    ping_ = gui::PlainButton("Ping server", "1008", this);
    upload_ = gui::PlainButton("Upload XML", "1004", this);
    download_ = gui::PlainButton("Download logs", "1009", this);

    status_ = new QLabel(RemoteAdministration::kWelcome, this);
    status_->setObjectName("1005");
    status_->setAlignment(Qt::AlignCenter);
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_->setMinimumHeight(status_->fontMetrics().height() * 2);

    transferText_ = new QLabel(this);
    transferText_->setObjectName("transferText");
    transferText_->setAlignment(Qt::AlignCenter);
    transferBar_ = new QProgressBar(this);
    transferBar_->setObjectName("transferBar");
    transferBar_->setTextVisible(true);
    transferText_->hide();
    transferBar_->hide();

    auto* form = new QFormLayout;
    form->addRow("server address", address_);
    form->addRow("server port", port_);
    form->addRow("global key", globalKey_);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(password_, 1);
    passwordRow->addWidget(change_);
    form->addRow("server password", passwordRow);

    auto* actions = new QHBoxLayout;
    actions->addWidget(ping_);
    actions->addWidget(upload_);
    actions->addWidget(download_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addSpacing(6);
    layout->addLayout(actions);
    layout->addSpacing(6);
    layout->addWidget(status_);
    layout->addWidget(transferText_);
    layout->addWidget(transferBar_);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    address_->setMinimumWidth(260);

    setTabOrder(address_, port_);
    setTabOrder(port_, globalKey_);
    setTabOrder(globalKey_, password_);
    setTabOrder(password_, change_);
    setTabOrder(change_, ping_);
    setTabOrder(ping_, upload_);
    setTabOrder(upload_, download_);

    connect(ping_, &QPushButton::clicked, this, &RemoteDialog::OnPing);
    connect(change_, &QPushButton::clicked, this, &RemoteDialog::OnChange);
    connect(upload_, &QPushButton::clicked, this, &RemoteDialog::OnUpload);
    connect(download_, &QPushButton::clicked, this, &RemoteDialog::OnDownload);
    connect(runner_, &RemoteActionRunner::Finished, this, &RemoteDialog::OnFinished);
    connect(transferTimer_, &QTimer::timeout, this, &RemoteDialog::ShowTransfer);
    transferTimer_->setInterval(kTransferRefreshMs);

    tool_.SetTransferProgress([runner = runner_](std::uint64_t moved, std::uint64_t total) {
        runner->Progress(moved, total);
    });
}

RemoteDialog::~RemoteDialog() {
    // The runner (a child) joins the action's thread when it is destroyed; a running transfer
    // stops at its next block.
    stopping_ = true;
    delete runner_;
}

QString RemoteDialog::StatusText() const {
    return status_->text();
}

RemotePasswordDialog* RemoteDialog::PasswordDialog() const {
    return passwordDialog_;
}

bool RemoteDialog::Busy() const {
    return runner_->Busy();
}

RemoteFields RemoteDialog::Fields() const {
    RemoteFields f;
    f.address = address_->text().trimmed().toStdString();
    f.port = port_->text().toStdString();
    f.globalKey = globalKey_->text().toStdString();
    f.password = password_->text().toStdString();
    return f;
}

void RemoteDialog::SetBusy(bool busy) {
    for (QWidget* w : {static_cast<QWidget*>(address_), static_cast<QWidget*>(port_),
                       static_cast<QWidget*>(globalKey_), static_cast<QWidget*>(password_),
                       static_cast<QWidget*>(change_), static_cast<QWidget*>(ping_),
                       static_cast<QWidget*>(upload_), static_cast<QWidget*>(download_)}) {
        w->setEnabled(!busy);
    }
    setCursor(busy ? Qt::BusyCursor : Qt::ArrowCursor);
    if (busy) {
        transferTimer_->start();
    } else {
        transferTimer_->stop();
    }
}

void RemoteDialog::Run(std::function<bool(RemoteAdministration&)> action) {
    transferText_->hide();
    transferBar_->hide();
    if (!runner_->Start([this, action = std::move(action)] { return action(tool_); })) {
        return;
    }
    SetBusy(true);
}

void RemoteDialog::OnFinished(bool ok) {
    SetBusy(false);
    ShowTransfer();
    status_->setText(QString::fromStdString(tool_.StatusLine()));
    if (closeWhenDone_) {
        closeWhenDone_ = false;
        stopping_ = false;
        QDialog::done(closeResult_);
        return;
    }
    emit ActionFinished(ok);
}

void RemoteDialog::ShowTransfer() {
    if (!runner_->Transferring()) {
        return;
    }
    const QLocale locale;
    const std::uint64_t moved = runner_->Moved();
    const std::uint64_t total = runner_->Total();
    if (total > 0) {
        transferText_->setText(QString("%1 of %2 bytes sent")
                                   .arg(locale.toString(static_cast<qulonglong>(moved)),
                                        locale.toString(static_cast<qulonglong>(total))));
        // Permille keeps the bar's range inside int for any size.
        transferBar_->setRange(0, 1000);
        transferBar_->setValue(static_cast<int>(moved * 1000 / total));
        transferBar_->show();
    } else {
        transferText_->setText(
            QString("%1 bytes received").arg(locale.toString(static_cast<qulonglong>(moved))));
        transferBar_->hide();
    }
    transferText_->show();
}

void RemoteDialog::OnPing() {
    const RemoteFields fields = Fields();
    Run([fields](RemoteAdministration& tool) { return tool.Ping(fields); });
}

void RemoteDialog::OnChange() {
    if (Busy() || passwordDialog_) {
        return;
    }
    passwordDialog_ = new RemotePasswordDialog(messages_, this);
    passwordDialog_->setAttribute(Qt::WA_DeleteOnClose);
    connect(passwordDialog_, &QDialog::accepted, this, &RemoteDialog::OnPasswordsChosen);
    passwordDialog_->open();
}

void RemoteDialog::OnPasswordsChosen() {
    const std::string oldPassword = passwordDialog_->OldPassword();
    const std::string newPassword = passwordDialog_->NewPassword();
    // The session logs in with the old password, which stays in the field afterwards.
    password_->setText(QString::fromStdString(oldPassword));
    RemoteFields fields = Fields();
    Run([fields, oldPassword, newPassword](RemoteAdministration& tool) mutable {
        return tool.Change(fields, oldPassword, newPassword);
    });
}

void RemoteDialog::OnUpload() {
    if (Busy()) {
        return;
    }
    const QString path =
        prompts_.ChooseOpenFile(this, "Upload XML", "XML files (*.xml);;All files (*)");
    if (path.isEmpty()) {
        tool_.UploadCancelled();
        return;
    }
    const RemoteFields fields = Fields();
    const std::string file = path.toStdString();
    const std::string name = QFileInfo(path).fileName().toStdString();
    // Before anything is sent, as on the command line: a file the server would ignore stays.
    const UploadCheck check = CheckUpload(file);
    if (!check.sendable) {
        QStringList why;
        for (const std::string& line : check.lines) {
            why << QString::fromStdString(line);
        }
        status_->setText(why.join(' ') + " " + QFileInfo(path).fileName() + " not sent.");
        return;
    }
    Run([fields, file, name](RemoteAdministration& tool) {
        return tool.UploadXml(fields, file, name);
    });
}

void RemoteDialog::OnDownload() {
    if (Busy()) {
        return;
    }
    const QString standard = QDir(QString::fromStdString(workFolder_))
                                 .absoluteFilePath(RemoteAdministration::kLogsArchive);
    const QString chosen =
        prompts_.ChooseSaveFile(this, "Download logs", standard, "Zip archives (*.zip)");
    if (chosen.isEmpty()) {
        return;
    }
    // The tool's own place keeps the status text that names only the archive.
    const std::string target =
        QFileInfo(chosen).absoluteFilePath() == QFileInfo(standard).absoluteFilePath()
            ? std::string()
            : chosen.toStdString();
    status_->setText(RemoteAdministration::kDownloadInProgress);
    const RemoteFields fields = Fields();
    Run([fields, target](RemoteAdministration& tool) { return tool.DownloadLogs(fields, target); });
}

void RemoteDialog::done(int result) {
    if (Busy()) {
        stopping_ = true;
        closeWhenDone_ = true;
        closeResult_ = result;
        hide();
        return;
    }
    QDialog::done(result);
}

}  // namespace quillbox::remote
