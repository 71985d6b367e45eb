// The change-password dialog: choose one of the configured projects (with its user), give the
// old password and the new one twice. OK closes it only when all three are filled in and the
// new one is repeated exactly. GUI thread only.
#pragma once

#include <QDialog>
#include <vector>

#include "client/ClientView.h"

class QComboBox;
class QLineEdit;

namespace quillbox::gui {
class MessagePresenter;
}

namespace quillbox::client {

class ChangePasswordDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kMaxEntries = 1023;

    ChangePasswordDialog(const std::vector<ProjectChoice>& projects,
                         gui::MessagePresenter& messages, QWidget* parent = nullptr);

    // The chosen project's index in list order; -1 when the list is empty.
    int SelectedIndex() const;
    QString OldPassword() const;
    QString NewPassword() const;

  protected:
    void accept() override;

  private:
    gui::MessagePresenter& messages_;
    QComboBox* list_;
    QLineEdit* old_;
    QLineEdit* new_;
    QLineEdit* repeat_;
};

}  // namespace quillbox::client
