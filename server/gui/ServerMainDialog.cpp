#include "server/gui/ServerMainDialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/gui/AboutDialog.h"
#include "common/gui/GuiThread.h"
#include "common/gui/MessagePresenter.h"
#include "common/gui/PlainButton.h"
#include "common/gui/ProgramIcons.h"
#include "common/program/ProgramVersion.h"
#include "server/core/ServerCoreMessages.h"

namespace quillbox::server {
namespace {

constexpr const char* kTitle = "Quillbox - Server";

ServerCoreOptions WithFrontEnd(ServerCoreOptions options, ServerView* view, LogDisplay* display) {
    options.view = view;
    options.logDisplay = display;
    return options;
}

}  // namespace

ServerMainDialog::ServerMainDialog(bool trayAvailable, gui::MessagePresenter& messages,
                                   ServerCoreOptions coreOptions)
    : TrayDialog(trayAvailable),
      messages_(messages),
      logging_("Quillbox - server logging", gui::LoggingDialog::kServerClearId),
      logDisplay_(logging_, [this](const QString& text) { ShowBox(text); }),
      core_(std::make_unique<ServerCore>(WithFrontEnd(coreOptions, this, &logDisplay_))) {
    setObjectName("102");
    setWindowTitle(kTitle);
    const QIcon icon = gui::ServerIcon();
    setWindowIcon(icon);
    logging_.setWindowIcon(icon);

    auto* status = new QGroupBox("Network connection status", this);
    auto* statusLayout = new QVBoxLayout(status);
    const char* initial[3] = {"number connections", "number connections today",
                              "number connections parallel"};
    for (int i = 0; i < 3; ++i) {
        lines_[i] = new QLabel(initial[i], status);
        lines_[i]->setObjectName(QString::number(kControlActiveConnections + i));
        statusLayout->addWidget(lines_[i]);
    }
    // Room for the longest text the core puts there, so the window does not jump.
    status->setMinimumWidth(
        status->fontMetrics().horizontalAdvance("number parallel connections today: 0000") + 40);

    struct Command {
        int id;
        const char* text;
        void (ServerMainDialog::*run)();
    };
    const Command commands[] = {
        {kCommandShowLogging, "Show logging", &ServerMainDialog::ShowLogging},
        {kCommandRestartServer, "Restart Server", &ServerMainDialog::RestartServer},
        {kCommandShutdownServer, "Shutdown Server", &ServerMainDialog::ShutdownServer}};
    // The tray's commands also as buttons: on a desktop without a notification area they are
    // the only way to reach them.
    auto* buttons = new QHBoxLayout;
    for (const Command& c : commands) {
        QAction* action = trayMenu_.addAction(c.text, this, c.run);
        action->setObjectName(QString::number(c.id));
        QPushButton* button = gui::PlainButton(c.text, QString("Command%1").arg(c.id), this);
        connect(button, &QPushButton::clicked, this, c.run);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    QPushButton* about = gui::PlainButton("About QuillboxServer...", "CommandAbout", this);
    connect(about, &QPushButton::clicked, this, &ServerMainDialog::ShowAbout);
    buttons->addWidget(about);

    projects_ = new QTreeWidget(this);
    projects_->setObjectName("Projects");
    projects_->setHeaderLabels({"Project", "Root folder", "Last scan", "Size"});
    users_ = new QTreeWidget(this);
    users_->setObjectName("Users");
    users_->setHeaderLabels({"User", "Project", "From", "Logged in since"});
    for (QTreeWidget* list : {projects_, users_}) {
        list->setRootIsDecorated(false);
        list->setSelectionMode(QAbstractItemView::NoSelection);
        list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    }
    auto* projectBox = new QGroupBox("Projects", this);
    (new QVBoxLayout(projectBox))->addWidget(projects_);
    auto* userBox = new QGroupBox("Users logged in now", this);
    (new QVBoxLayout(userBox))->addWidget(users_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status);
    layout->addWidget(projectBox, 1);
    layout->addWidget(userBox, 1);
    layout->addLayout(buttons);
    resize(720, 520);

    SetUpMainTray(icon, kTitle, &trayMenu_);
}

ServerMainDialog::~ServerMainDialog() {
    if (coreThread_.Running()) {
        core_->Target().Post(ShutdownCore{});
        coreThread_.WaitForEnd(false);
    }
}

void ServerMainDialog::StartCore() {
    if (coreThread_.Running() || stopping_) {
        return;
    }
    coreThread_.Start(
        this, [this] { core_->Run(); }, [this] { emit Finished(); });
}

void ServerMainDialog::ShowMessage(const std::string& text) {
    // Queued: the core goes on while the box waits for the user on the GUI thread.
    gui::PostToGui(this, [this, t = QString::fromStdString(text)] { ShowBox(t); });
}

void ServerMainDialog::ShowBox(const QString& text) {
    // A window hidden in the tray cannot carry a box: it then stands on its own.
    messages_.ShowMessage(isVisible() ? this : nullptr, kTitle, text,
                          gui::MessagePresenter::Kind::Warning);
}

void ServerMainDialog::SetControlText(int controlId, const std::string& text) {
    const int index = controlId - kControlActiveConnections;
    if (index < 0 || index >= 3) {
        return;
    }
    gui::PostToGui(
        this, [label = lines_[index], t = QString::fromStdString(text)] { label->setText(t); });
}

void ServerMainDialog::ShowServerState(const std::vector<ProjectLine>& projects,
                                       const std::vector<LoggedInUser>& users) {
    gui::PostToGui(this, [this, projects, users] { ShowLines(projects, users); });
}

void ServerMainDialog::ShowLines(const std::vector<ProjectLine>& projects,
                                 const std::vector<LoggedInUser>& users) {
    const auto text = [](const std::string& s) { return QString::fromStdString(s); };
    projects_->clear();
    for (const ProjectLine& p : projects) {
        new QTreeWidgetItem(projects_, {text(p.name), text(p.root), text(p.lastScan),
                                        QLocale().formattedDataSize(static_cast<qint64>(p.size))});
    }
    users_->clear();
    for (const LoggedInUser& u : users) {
        new QTreeWidgetItem(users_,
                            {text(u.user), text(u.project), text(u.address), text(u.since)});
    }
}

void ServerMainDialog::ShowLogging() {
    logging_.ShowWindow();
}

void ServerMainDialog::RestartServer() {
    if (!stopping_) {
        core_->Target().Post(RestartCore{});
    }
}

void ServerMainDialog::ShutdownServer() {
    if (stopping_ || !messages_.AskYesNo(isVisible() ? this : nullptr, kTitle,
                                         "Do you really want to shutdown the server?")) {
        return;
    }
    StopServer();
}

void ServerMainDialog::StopServer() {
    if (stopping_) {
        return;
    }
    stopping_ = true;
    if (!coreThread_.Running()) {
        emit Finished();
        return;
    }
    core_->Target().Post(ShutdownCore{});
}

std::unique_ptr<gui::AboutDialog> ServerMainDialog::MakeAboutBox() {
    return std::make_unique<gui::AboutDialog>(
        "About QuillboxServer", gui::ServerIcon(),
        QString("Quillbox - Server, Version ") +
            QString::fromUtf8(QuillboxVersion().data(), static_cast<int>(QuillboxVersion().size())),
        isVisible() ? this : nullptr);
}

void ServerMainDialog::ShowAbout() {
    MakeAboutBox()->exec();
}

}  // namespace quillbox::server
