// The server's main dialog: the tray icon with its menu, the three connection lines, the log
// window and the about box around a ServerCore that runs on a thread of its own. The core
// reaches the widgets only through queued calls (ServerView, the log display) and never waits
// for a box. GUI thread only.
#pragma once

#include <QMenu>
#include <QTreeWidget>
#include <memory>

#include "common/gui/CoreThread.h"
#include "common/gui/GuiLogDisplay.h"
#include "common/gui/LoggingDialog.h"
#include "common/gui/TrayDialog.h"
#include "server/core/ServerCore.h"
#include "server/model/ServerView.h"

class QLabel;

namespace quillbox::gui {
class AboutDialog;
class MessagePresenter;
}  // namespace quillbox::gui

namespace quillbox::server {

constexpr int kCommandShutdownServer = 32772;
constexpr int kCommandShowLogging = 32773;
constexpr int kCommandRestartServer = 32774;

class ServerMainDialog : public gui::TrayDialog, private ServerView {
    Q_OBJECT

  public:
    // messages shows the boxes (the shutdown question, the core's texts); coreOptions' view and
    // log display are the dialog's own.
    ServerMainDialog(bool trayAvailable, gui::MessagePresenter& messages,
                     ServerCoreOptions coreOptions = {});
    // Stops a core that still runs and waits for it.
    ~ServerMainDialog() override;

    // Starts the core on its thread (the first start of the server).
    void StartCore();
    bool CoreRunning() const { return coreThread_.Running(); }
    platform::MessageTarget<ServerCoreMessage> CoreTarget() const { return core_->Target(); }

    // The tray commands.
    void ShowLogging();
    void RestartServer();
    // Asks first; on Yes the core stops and Finished follows.
    void ShutdownServer();
    // Without asking (a termination signal).
    void StopServer();
    void ShowAbout();
    std::unique_ptr<gui::AboutDialog> MakeAboutBox();

    QMenu& TrayMenu() { return trayMenu_; }
    gui::LoggingDialog& LoggingDialog() { return logging_; }
    // The lists of the projects (with their last scan) and of the users logged in now.
    QTreeWidget& ProjectList() { return *projects_; }
    QTreeWidget& UserList() { return *users_; }
    // What the core shows once a second, on the GUI thread.
    void ShowLines(const std::vector<ProjectLine>& projects,
                   const std::vector<LoggedInUser>& users);

  signals:
    // The core has stopped after a shutdown; the program may end.
    void Finished();

  protected:
    void OnCloseRequested() override { ShutdownServer(); }

  private:
    void SetControlText(int controlId, const std::string& text) override;  // core thread
    void ShowServerState(const std::vector<ProjectLine>& projects,
                         const std::vector<LoggedInUser>& users) override;  // core thread
    void ShowMessage(const std::string& text) override;                     // core thread
    void ShowBox(const QString& text);                                      // GUI thread

    gui::MessagePresenter& messages_;
    gui::LoggingDialog logging_;
    gui::GuiLogDisplay logDisplay_;
    QMenu trayMenu_;
    QLabel* lines_[3];
    QTreeWidget* projects_ = nullptr;
    QTreeWidget* users_ = nullptr;
    bool stopping_ = false;
    std::unique_ptr<ServerCore> core_;  // after everything it shows through
    gui::CoreThread coreThread_;
};

}  // namespace quillbox::server
