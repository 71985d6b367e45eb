// The progress dialog both installations share: the installation runs on a thread of its own,
// its texts are appended to the text box, its Retry/Cancel questions are asked here, and the
// button reads "Wait..." until the installation is done, then "Done", which closes the dialog.
// Construct, start and destroy on the GUI thread.
#pragma once

#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "setup/InstallCallbacks.h"

class QPlainTextEdit;
class QHBoxLayout;
class QPushButton;

namespace quillbox::gui {
class DialogPrompts;
}

namespace quillbox::setup {

class InstallProgressDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr const char* kCaption = "Quillbox - installation in progress";
    static constexpr int kMaxCharacters = 64000;
    static constexpr int kMaxLines = 500;

    // An installation, run on the dialog's thread: true when it completed.
    using Installation = std::function<bool(const InstallCallbacks&)>;

    InstallProgressDialog(gui::DialogPrompts& prompts, QWidget* parent = nullptr);
    // Waits for the installation; a question still open is answered Cancel.
    ~InstallProgressDialog() override;

    void Start(Installation installation);

    bool IsDone() const { return done_; }
    // Whether the installation reached "Installation succesfully completed!".
    bool Completed() const { return completed_; }
    QString Text() const;

    // A button beside "Done" for what may come next (install a client, start the server); it
    // shows once the installation has completed.
    QPushButton* AddNextStep(const QString& text, const char* id);

    // Does nothing until the installation is done.
    void done(int result) override;

  signals:
    void InstallationDone(bool completed);

  private:
    struct Question;

    void Append(const QString& text);
    RetryAnswer Ask(std::string_view question);
    void OnInstallationDone(bool completed);

    gui::DialogPrompts& prompts_;
    QPlainTextEdit* text_;
    QHBoxLayout* buttons_ = nullptr;
    std::vector<QPushButton*> nextSteps_;
    QPushButton* button_;
    bool done_ = false;
    bool completed_ = false;
    std::shared_ptr<Question> question_;
    std::thread thread_;
};

}  // namespace quillbox::setup
