// Keyloom's dialog: a password typed in clear and "Generate", which shows the stored forms of
// it, the same lines that Keyloom --stdin prints. GUI thread only.
#pragma once

#include <QDialog>
#include <string>

#include "common/crypto/Credentials.h"

class QLineEdit;
class QPushButton;

namespace quillbox::gui {
class MessagePresenter;
}

namespace quillbox::keyloom {

class KeyloomDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr const char* kCaption = "Quillbox - Keyloom";

    // clientPasswordKey: the key the client password is encrypted with.
    explicit KeyloomDialog(gui::MessagePresenter& messages,
                           std::string clientPasswordKey = std::string(kDefaultClientPasswordKey),
                           QWidget* parent = nullptr);

    QString PasswordHash() const;
    QString EncryptedPassword() const;
    QString StoredPassword() const;

  private:
    void OnGenerate();

    gui::MessagePresenter& messages_;
    std::string clientPasswordKey_;
    QLineEdit* password_;
    QPushButton* generate_;
    QLineEdit* hash_;
    QLineEdit* encrypted_;
    QLineEdit* stored_;
};

}  // namespace quillbox::keyloom
