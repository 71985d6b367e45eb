#include "client/gui/ClientMainDialog.h"

#include <QPainter>
#include <QPen>

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/ClientCoreMessages.h"
#include "client/ClientFolders.h"
#include "client/gui/ActivityListView.h"
#include "client/gui/ChangePasswordDialog.h"
#include "client/gui/ProjectListView.h"
#include "client/status/StatusFile.h"
#include "common/gui/AboutDialog.h"
#include "common/gui/GuiThread.h"
#include "common/gui/MessagePresenter.h"
#include "common/gui/PlainButton.h"
#include "common/gui/ProgramIcons.h"
#include "common/program/ProgramVersion.h"
#include "platform/Path.h"
#include "platform/Process.h"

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

    // The window shows the tray's commands as buttons (on a desktop without a notification
    // area it is the only way to reach them), the projects and what they did lately.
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
        {kCommandPauseAll, "Pause all", &ClientMainDialog::PauseAll},
        {kCommandResumeAll, "Resume all", &ClientMainDialog::ResumeAll},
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
    grid->setRowStretch(row, 1);
    projectList_ = new ProjectListView(this);
    activityList_ = new ActivityListView(this);
    connect(projectList_, &ProjectListView::OpenFolderClicked, this,
            &ClientMainDialog::OpenProjectFolder);
    connect(projectList_, &ProjectListView::PauseClicked, this, &ClientMainDialog::TogglePause);
    connect(activityList_, &ActivityListView::OpenFolderOf, this, &ClientMainDialog::OpenFolderOf);
    auto* lists = new QVBoxLayout;
    lists->addWidget(new QLabel("<b>Projects</b>", this));
    lists->addWidget(projectList_, 2);
    lists->addWidget(new QLabel("<b>Recent activity</b> (click a file to open its folder)", this));
    lists->addWidget(activityList_, 3);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(lists, 1);
    resize(1300, 560);
    openUrl_ = [](const QUrl& url) { QDesktopServices::openUrl(url); };

    SetUpMainTray(icon, kTitle, &trayMenu_);
    stateTimer_ = new QTimer(this);
    stateTimer_->setInterval(1000);
    connect(stateTimer_, &QTimer::timeout, this, &ClientMainDialog::RefreshState);
    stateTimer_->start();
}

void ClientMainDialog::OnCloseRequested() {
    if (TrayAvailable() && IconShown()) {
        hide();
        return;
    }
    ShutdownClient();
}

void ClientMainDialog::RefreshState() {
    if (projects_.empty()) {
        return;  // the configuration is not read yet, or holds none: the title stays
    }
    const ClientFolders folders;
    const PauseState pause = PauseState::Read(PauseState::PathIn(folders));
    std::vector<std::optional<ProjectStatus>> statuses;
    std::vector<bool> paused;
    std::vector<ProjectRow> rows;
    std::vector<ProjectActivityEntry> activity;
    for (const ProjectChoice& p : projects_) {
        std::optional<ProjectStatus> status = StatusFile::Read(folders.StatusPath(p.projectName));
        if (status && status->project != p.projectName) {
            status.reset();
        }
        const bool isPaused = pause.IsPaused(p.projectName);
        rows.push_back(MakeProjectRow(p.projectName, status, isPaused));
        statuses.push_back(std::move(status));
        paused.push_back(isPaused);
        const RecentActivity recent = RecentActivity::Read(folders.ActivityPath(p.projectName));
        BalloonNewConflicts(p.projectName, recent);
        for (const ActivityEntry& e : recent.Entries()) {
            activity.push_back({p.projectName, e});
        }
    }
    ShowTrayState(SummariseForTray(statuses, paused));
    projectList_->ShowRows(rows);
    activityList_->ShowEntries(std::move(activity));
}

void ClientMainDialog::BalloonNewConflicts(const std::string& project,
                                           const RecentActivity& activity) {
    const auto seen = seenActivity_.find(project);
    const std::uint64_t last = activity.LastNumber();
    if (seen == seenActivity_.end() || last < seen->second) {
        // The first look, or a file begun anew: what it holds is not news.
        seenActivity_[project] = last;
        return;
    }
    const ActivityEntry* newest = nullptr;
    for (const ActivityEntry& e : activity.Entries()) {
        if (e.number > seen->second && e.kind == ActivityKind::Conflict) {
            newest = &e;
        }
    }
    seen->second = last;
    if (newest != nullptr) {
        // One balloon at a time: the newest conflict; the list shows the others.
        balloon_.ShowBalloonMessage(QString::fromStdString(ConflictBalloonText(project, *newest)),
                                    ClientView::kBalloonSeconds,
                                    gui::BalloonMessage::Icon::Information);
    }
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
                           : summary.state == TrayState::Offline       ? QColor(0x80, 0x80, 0x80)
                           : summary.state == TrayState::Paused        ? QColor(0xe0, 0x9a, 0x10)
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
    gui::PostToGui(this, [this, projects] { SetProjectList(projects); });
}

void ClientMainDialog::SetProjectList(const std::vector<ProjectChoice>& projects) {
    projects_ = projects;
    RefreshState();
}

void ClientMainDialog::WritePause(const PauseState& pause) {
    if (!pause.Write(PauseState::PathIn(ClientFolders{}))) {
        messages_.ShowMessage(BoxParent(), kTitle,
                              "The pause could not be stored in " +
                                  QString::fromStdString(PauseState::PathIn(ClientFolders{})),
                              gui::MessagePresenter::Kind::Error);
    }
    RefreshState();
}

void ClientMainDialog::TogglePause(int index) {
    if (index < 0 || index >= static_cast<int>(projects_.size())) {
        return;
    }
    const std::string& name = projects_[static_cast<std::size_t>(index)].projectName;
    PauseState pause = PauseState::Read(PauseState::PathIn(ClientFolders{}));
    const bool resume = pause.IsPaused(name);
    resume ? pause.Resume(name) : pause.Pause(name);
    WritePause(pause);
    if (resume && !stopping_) {
        core_->Target().Post(ProjectResumed{index});
    }
}

void ClientMainDialog::PauseAll() {
    PauseState pause;
    for (const ProjectChoice& p : projects_) {
        pause.Pause(p.projectName);
    }
    WritePause(pause);
}

void ClientMainDialog::ResumeAll() {
    const PauseState before = PauseState::Read(PauseState::PathIn(ClientFolders{}));
    WritePause(PauseState{});
    for (std::size_t i = 0; i < projects_.size() && !stopping_; ++i) {
        if (before.IsPaused(projects_[i].projectName)) {
            core_->Target().Post(ProjectResumed{static_cast<int>(i)});
        }
    }
}

void ClientMainDialog::OpenProjectFolder(int index) {
    if (index >= 0 && index < static_cast<int>(projects_.size())) {
        openUrl_(QUrl::fromLocalFile(QString::fromStdString(platform::AbsoluteFrom(
            platform::CurrentDirectory(), projects_[static_cast<std::size_t>(index)].rootPath))));
    }
}

void ClientMainDialog::OpenFolderOf(const QString& path) {
    if (!path.isEmpty()) {
        openUrl_(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    }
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
