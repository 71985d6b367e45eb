// The remote tool's change-password dialog: the old password, the new one and its repetition,
// all masked. OK closes it only when all three are filled in and the repetition matches; the
// message box says what is missing otherwise. GUI thread only.
#pragma once

#include <QDialog>
#include <string>

class QLineEdit;

namespace quillbox::gui {
class MessagePresenter;
}

namespace quillbox::remote {

class RemotePasswordDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr const char* kCaption = "Change password";

    RemotePasswordDialog(gui::MessagePresenter& messages, QWidget* parent = nullptr);

    std::string OldPassword() const;
    std::string NewPassword() const;

    void accept() override;

  private:
    gui::MessagePresenter& messages_;
    QLineEdit* old_;
    QLineEdit* new_;
    QLineEdit* repeat_;
};

}  // namespace quillbox::remote
