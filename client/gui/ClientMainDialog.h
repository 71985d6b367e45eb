// The client's main dialog: the tray icon with its menu, the balloon notices, the log window,
// the ping's boxes and the change-password dialog around a ClientCore that runs on a thread of
// its own. The core reaches the widgets only through queued calls (ClientView, the log display);
// its questions and boxes wait for the answer on the GUI thread. GUI thread only.
#pragma once

#include <QMenu>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "client/ClientCore.h"
#include "client/ClientView.h"
#include "client/status/PauseState.h"
#include "client/status/RecentActivity.h"
#include "client/status/TraySummary.h"
#include "common/gui/BalloonMessage.h"
#include "common/gui/CoreThread.h"
#include "common/gui/GuiLogDisplay.h"
#include "common/gui/LoggingDialog.h"
#include "common/gui/TrayDialog.h"

namespace quillbox::gui {
class AboutDialog;
class GuiClock;
class MessagePresenter;
}  // namespace quillbox::gui

namespace quillbox::client {

class ActivityListView;
class ChangePasswordDialog;
class ProjectListView;

constexpr int kCommandShowLogging = 32771;
constexpr int kCommandShutdownClient = 32772;
constexpr int kCommandPingServer = 32773;
constexpr int kCommandChangePassword = 32774;
constexpr int kCommandSynchroniseNow = 32775;  // our own: every project starts a cycle at once
constexpr int kCommandPauseAll = 32776;        // our own: every project makes no cycle
constexpr int kCommandResumeAll = 32777;       // our own: every project synchronises again

class ClientMainDialog : public gui::TrayDialog, private ClientView {
    Q_OBJECT

  public:
    // messages shows the boxes; clock paces the balloons; coreOptions' view and log display are
    // the dialog's own.
    ClientMainDialog(bool trayAvailable, gui::MessagePresenter& messages, gui::GuiClock& clock,
                     ClientCoreOptions coreOptions = {});
    // Shuts a core down that still runs and waits for it.
    ~ClientMainDialog() override;

    void StartCore();
    bool CoreRunning() const { return coreThread_.Running(); }
    platform::MessageTarget<ClientCoreMessage> CoreTarget() const { return core_->Target(); }

    // The tray commands.
    void ShowLogging();
    void SynchroniseNow();
    void PingServer();
    void ChangePassword();
    // Asks first; on Yes the core shuts down and Finished follows.
    void ShutdownClient();
    // Without asking (a termination signal).
    void StopClient();
    void ShowAbout();

    // The pieces behind the commands, for tests and screenshots.
    std::unique_ptr<ChangePasswordDialog> MakeChangePasswordDialog();
    // The change-password dialog's result for the project at index: sent at the next cycle.
    void RequestPasswordChange(int index, const QString& oldPassword, const QString& newPassword);
    std::unique_ptr<gui::AboutDialog> MakeAboutBox();
    QMenu& TrayMenu() { return trayMenu_; }
    gui::LoggingDialog& LoggingDialog() { return logging_; }
    gui::BalloonMessage& Balloon() { return balloon_; }
    const std::vector<ProjectChoice>& Projects() const { return projects_; }
    // The projects' state from their status, pause and activity files (once a second), as
    // --status reads them: the tray's icon and tooltip, the project list, the recent activity,
    // and a balloon for each conflict that is new since the last look. ShowTrayState applies
    // one summary.
    void RefreshState();
    void ShowTrayState(const TraySummary& summary);
    TrayState ShownTrayState() const { return shownState_; }
    // What the window lists (the core sets it once the configuration is read).
    void SetProjectList(const std::vector<ProjectChoice>& projects);
    ProjectListView& ProjectList() { return *projectList_; }
    ActivityListView& ActivityList() { return *activityList_; }

    // Pause or resume one project (in list order) or all: the pause file changes at once, a
    // resumed project synchronises now.
    void TogglePause(int index);
    void PauseAll();
    void ResumeAll();
    void OpenProjectFolder(int index);
    // Opens the folder that holds path.
    void OpenFolderOf(const QString& path);
    // How folders are opened (the desktop's file manager unless a test says otherwise).
    void SetUrlOpener(std::function<void(const QUrl&)> open) { openUrl_ = std::move(open); }

  signals:
    // The core has shut down; the program may end.
    void Finished();

  protected:
    // With an icon in the tray the window only hides there, as tray programs do; without one,
    // closing it is "Shutdown Client" (which asks first).
    void OnCloseRequested() override;

  private:
    // ClientView, called on the core thread.
    void ShowBalloon(const std::string& text, BalloonIcon icon, int seconds) override;
    void ShowMessage(const std::string& text) override;
    bool AskYesNo(const std::string& question) override;
    void SetProjects(const std::vector<ProjectChoice>& projects) override;

    QWidget* BoxParent();
    void CoreEnded();

    gui::MessagePresenter& messages_;
    gui::LoggingDialog logging_;
    gui::GuiLogDisplay logDisplay_;
    gui::BalloonMessage balloon_;
    QMenu trayMenu_;
    void WritePause(const PauseState& pause);
    // Conflicts of project that are newer than the last look, as balloons.
    void BalloonNewConflicts(const std::string& project, const RecentActivity& activity);

    std::vector<ProjectChoice> projects_;  // GUI thread's copy
    ProjectListView* projectList_ = nullptr;
    ActivityListView* activityList_ = nullptr;
    std::function<void(const QUrl&)> openUrl_;
    // The last activity entry seen of each project; none before the first look, whose entries
    // are old news.
    std::map<std::string, std::uint64_t> seenActivity_;
    QTimer* stateTimer_ = nullptr;
    TrayState shownState_ = TrayState::NothingYet;
    bool stopping_ = false;
    std::unique_ptr<ClientCore> core_;  // after everything it shows through
    gui::CoreThread coreThread_;
};

}  // namespace quillbox::client
