#include "client/gui/ClientMainDialog.h"

#include <QPainter>
#include <QPen>

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/ClientCoreMessages.h"
#include "client/ClientFolders.h"
#include "client/gui/ChangePasswordDialog.h"
#include "client/status/StatusFile.h"
#include "common/gui/AboutDialog.h"
#include "common/gui/GuiThread.h"
#include "common/gui/MessagePresenter.h"
#include "common/gui/PlainButton.h"
#include "common/gui/ProgramIcons.h"
#include "common/program/ProgramVersion.h"

namespace quillbox::client {
namespace {

constexpr const char* kTitle = "Quillbox - Client";

ClientCoreOptions WithFrontEnd(ClientCoreOptions options, ClientView* view, LogDisplay* display) {
    options.view = view;
    options.logDisplay = display;
    return options;
}

}  // namespace

ClientMainDialog::ClientMainDialog(bool trayAvailable, gui::MessagePresenter& messages,
                                   gui::GuiClock& clock, ClientCoreOptions coreOptions)
    : TrayDialog(trayAvailable),
      messages_(messages),
      logging_("Quillbox - client logging", gui::LoggingDialog::kClientClearId),
      logDisplay_(logging_,
                  [this](const QString& text) {
                      messages_.ShowMessage(BoxParent(), kTitle, text,
                                            gui::MessagePresenter::Kind::Warning);
                  }),
      balloon_(this, "Quillbox - client", clock),
      core_(
          std::make_unique<ClientCore>(WithFrontEnd(std::move(coreOptions), this, &logDisplay_))) {
    setObjectName("102");
    setWindowTitle(kTitle);
    const QIcon icon = gui::ClientIcon();
    setWindowIcon(icon);
    logging_.setWindowIcon(icon);

    struct Command {
        int id;
        const char* text;
        void (ClientMainDialog::*run)();
    };
    trayMenu_.addAction("Show Logging", this, &ClientMainDialog::ShowLogging)
        ->setObjectName(QString::number(kCommandShowLogging));
    trayMenu_.addAction("Synchronise now", this, &ClientMainDialog::SynchroniseNow)
        ->setObjectName(QString::number(kCommandSynchroniseNow));
    QMenu* network = trayMenu_.addMenu("Network");
    network->setObjectName("Network");
    network->addAction("Ping Server", this, &ClientMainDialog::PingServer)
        ->setObjectName(QString::number(kCommandPingServer));
    network->addAction("Change password", this, &ClientMainDialog::ChangePassword)
        ->setObjectName(QString::number(kCommandChangePassword));
    trayMenu_.addAction("Shutdown Client", this, &ClientMainDialog::ShutdownClient)
        ->setObjectName(QString::number(kCommandShutdownClient));
    // Opening the menu closes an open balloon, as any click would.
    connect(&trayMenu_, &QMenu::aboutToShow, this, [this] { balloon_.Close(); });

    // The window shows the tray's commands as buttons: on a desktop without a notification
    // area it is the only way to reach them.
    auto* header = new QLabel(this);
    header->setPixmap(icon.pixmap(48, 48));
    auto* title = new QLabel(kTitle, this);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    title->setFont(big);
    const Command commands[] = {
        {kCommandShowLogging, "Show Logging", &ClientMainDialog::ShowLogging},
        {kCommandSynchroniseNow, "Synchronise now", &ClientMainDialog::SynchroniseNow},
        {kCommandPingServer, "Ping Server", &ClientMainDialog::PingServer},
        {kCommandChangePassword, "Change password", &ClientMainDialog::ChangePassword},
        {kCommandShutdownClient, "Shutdown Client", &ClientMainDialog::ShutdownClient},
        {0, "About QuillboxClient...", &ClientMainDialog::ShowAbout}};
    auto* grid = new QGridLayout;
    grid->addWidget(header, 0, 0);
    grid->addWidget(title, 0, 1);
    int row = 1;
    for (const Command& c : commands) {
        QPushButton* button = gui::PlainButton(
            c.text, c.id != 0 ? QString("Command%1").arg(c.id) : "CommandAbout", this);
        connect(button, &QPushButton::clicked, this, c.run);
        grid->addWidget(button, row++, 0, 1, 2);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    SetTrayIcon(icon);
    SetTrayToolTip(kTitle);
    SetTrayMenu(&trayMenu_);
    SetTrayMode(true);
    stateTimer_ = new QTimer(this);
    stateTimer_->setInterval(1000);
    connect(stateTimer_, &QTimer::timeout, this, &ClientMainDialog::RefreshTrayState);
    stateTimer_->start();
}

void ClientMainDialog::OnCloseRequested() {
    if (TrayAvailable() && IconShown()) {
        hide();
        return;
    }
    ShutdownClient();
}

void ClientMainDialog::RefreshTrayState() {
    if (projects_.empty()) {
        return;  // the configuration is not read yet, or holds none: the title stays
    }
    const ClientFolders folders;
    std::vector<std::optional<ProjectStatus>> statuses;
    for (const ProjectChoice& p : projects_) {
        statuses.push_back(StatusFile::Read(folders.StatusPath(p.projectName)));
    }
    ShowTrayState(SummariseForTray(statuses));
}

void ClientMainDialog::ShowTrayState(const TraySummary& summary) {
    SetTrayToolTip(QString::fromStdString(summary.tip));
    if (summary.state == shownState_) {
        return;
    }
    shownState_ = summary.state;
    // The program's icon with a dot of the state's colour in its corner.
    QPixmap pixmap = gui::ClientIcon().pixmap(64, 64);
    if (summary.state != TrayState::NothingYet) {
        const QColor dot = summary.state == TrayState::UpToDate        ? QColor(0x2e, 0x9e, 0x44)
                           : summary.state == TrayState::Synchronising ? QColor(0x1f, 0x6f, 0xd1)
                                                                       : QColor(0xd1, 0x24, 0x2a);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 3));
        painter.setBrush(dot);
        painter.drawEllipse(QRect(36, 36, 26, 26));
    }
    SetTrayIcon(QIcon(pixmap));
}

ClientMainDialog::~ClientMainDialog() {
    if (coreThread_.Running()) {
        core_->Target().Post(client::ShutdownClient{});
        // The core may be waiting for a box on this thread: keep handling events meanwhile.
        coreThread_.WaitForEnd(true);
    }
}

void ClientMainDialog::StartCore() {
    if (coreThread_.Running() || stopping_) {
        return;
    }
    coreThread_.Start(
        this, [this] { core_->Run(); }, [this] { CoreEnded(); });
}

void ClientMainDialog::CoreEnded() {
    balloon_.Close();
    logging_.HideWindow();
    emit Finished();
}

QWidget* ClientMainDialog::BoxParent() {
    return isVisible() ? this : nullptr;
}

void ClientMainDialog::ShowBalloon(const std::string& text, BalloonIcon icon, int seconds) {
    gui::PostToGui(this, [this, t = QString::fromStdString(text), icon, seconds] {
        balloon_.ShowBalloonMessage(t, seconds,
                                    icon == BalloonIcon::Error
                                        ? gui::BalloonMessage::Icon::Error
                                        : gui::BalloonMessage::Icon::Information);
    });
}

void ClientMainDialog::ShowMessage(const std::string& text) {
    const QString message = QString::fromStdString(text);
    gui::RunOnGuiBlocking(this, [this, &message] {
        messages_.ShowMessage(BoxParent(), kTitle, message,
                              gui::MessagePresenter::Kind::Information);
    });
}

bool ClientMainDialog::AskYesNo(const std::string& question) {
    const QString text = QString::fromStdString(question);
    bool yes = false;
    gui::RunOnGuiBlocking(this, [&] { yes = messages_.AskYesNo(BoxParent(), kTitle, text); });
    return yes;
}

void ClientMainDialog::SetProjects(const std::vector<ProjectChoice>& projects) {
    gui::PostToGui(this, [this, projects] { projects_ = projects; });
}

void ClientMainDialog::ShowLogging() {
    logging_.ShowWindow();
}

void ClientMainDialog::SynchroniseNow() {
    if (!stopping_) {
        core_->Target().Post(SynchroniseAll{});
    }
}

void ClientMainDialog::PingServer() {
    if (!stopping_) {
        core_->Target().Post(client::PingServer{});
    }
}

std::unique_ptr<ChangePasswordDialog> ClientMainDialog::MakeChangePasswordDialog() {
    return std::make_unique<ChangePasswordDialog>(projects_, messages_, BoxParent());
}

void ClientMainDialog::ChangePassword() {
    if (stopping_) {
        return;
    }
    std::unique_ptr<ChangePasswordDialog> dialog = MakeChangePasswordDialog();
    if (dialog->exec() != QDialog::Accepted) {
        return;
    }
    RequestPasswordChange(dialog->SelectedIndex(), dialog->OldPassword(), dialog->NewPassword());
}

void ClientMainDialog::RequestPasswordChange(int index, const QString& oldPassword,
                                             const QString& newPassword) {
    // An empty list has no project to act on.
    if (index < 0 || index >= static_cast<int>(projects_.size())) {
        return;
    }
    PasswordChangeRequest request;
    request.projectIndex = index;
    request.oldPassword = oldPassword.toStdString();
    request.newPassword = newPassword.toStdString();
    core_->Target().Post(std::move(request));
}

void ClientMainDialog::ShutdownClient() {
    if (stopping_ ||
        !messages_.AskYesNo(BoxParent(), kTitle, "Do you really want to shutdown the client?")) {
        return;
    }
    StopClient();
}

void ClientMainDialog::StopClient() {
    if (stopping_) {
        return;
    }
    stopping_ = true;
    if (!coreThread_.Running()) {
        emit Finished();
        return;
    }
    core_->Target().Post(client::ShutdownClient{});
}

std::unique_ptr<gui::AboutDialog> ClientMainDialog::MakeAboutBox() {
    return std::make_unique<gui::AboutDialog>(
        "About QuillboxClient", gui::ClientIcon(),
        QString("Quillbox - Client, Version ") +
            QString::fromUtf8(QuillboxVersion().data(), static_cast<int>(QuillboxVersion().size())),
        BoxParent());
}

void ClientMainDialog::ShowAbout() {
    MakeAboutBox()->exec();
}

}  // namespace quillbox::client
