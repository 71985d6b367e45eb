// The remote tool's dialog: server address, port, global key and remote password, the four
// actions (Ping server, Change, Upload XML, Download logs) and the status line. Each action runs
// on a thread of its own through the same RemoteAdministration the command line uses; the other
// buttons wait meanwhile, and a transfer shows the bytes moved (and a bar when the size is
// known). GUI thread only.
#pragma once

#include <QDialog>
#include <QPointer>
#include <atomic>
#include <string>

#include "protocol/ClientSession.h"
#include "remote/RemoteAdministration.h"
#include "remote/RemoteFields.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace quillbox::gui {
class DialogPrompts;
class MessagePresenter;
}  // namespace quillbox::gui

namespace quillbox::remote {

class RemotePasswordDialog;
class RemoteActionRunner;

class RemoteDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr const char* kCaption = "Quillbox - server remote";

    // workFolder: where the upload's container and the downloaded archive go. settings: the
    // session's time-outs and pauses.
    RemoteDialog(std::string workFolder, gui::MessagePresenter& messages,
                 gui::DialogPrompts& prompts, protocol::ClientSessionSettings settings = {},
                 QWidget* parent = nullptr);
    ~RemoteDialog() override;

    QString StatusText() const;
    bool Busy() const;
    // The change-password dialog while it is open, for tests.
    RemotePasswordDialog* PasswordDialog() const;

    // Closing while an action runs asks it to stop and closes once it has ended.
    void done(int result) override;

  signals:
    // An action has ended and the status line shows its result.
    void ActionFinished(bool ok);

  private:
    void OnPing();
    void OnChange();
    void OnPasswordsChosen();
    void OnUpload();
    void OnDownload();
    void OnFinished(bool ok);
    void ShowTransfer();

    RemoteFields Fields() const;
    void Run(std::function<bool(RemoteAdministration&)> action);
    void SetBusy(bool busy);

    std::string workFolder_;
    gui::MessagePresenter& messages_;
    gui::DialogPrompts& prompts_;
    std::atomic<bool> stopping_{false};
    RemoteAdministration tool_;
    RemoteActionRunner* runner_;
    QTimer* transferTimer_;
    QPointer<RemotePasswordDialog> passwordDialog_;
    bool closeWhenDone_ = false;
    int closeResult_ = 0;

    QLineEdit* address_;
    QLineEdit* port_;
    QLineEdit* globalKey_;
    QLineEdit* password_;
    QPushButton* change_;
    QPushButton* ping_;
    QPushButton* upload_;
    QPushButton* download_;
    QLabel* status_;
    QLabel* transferText_;
    QProgressBar* transferBar_;
};

}  // namespace quillbox::remote
