// Setup's first dialog: server or client, "Continue", "Cancel" and "Visit Website". Closes with
// accepted() on "Continue"; Choice() then says which sheet follows. GUI thread only.
#pragma once

#include <QDialog>

class QRadioButton;

namespace quillbox::setup {

struct SetupContext;

class SetupChoiceDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr const char* kCaption = "Quillbox - setup";
    static constexpr int kServer = 0;
    static constexpr int kClient = 1;

    explicit SetupChoiceDialog(const SetupContext& context, QWidget* parent = nullptr);

    int Choice() const;

  private:
    const SetupContext& context_;
    QRadioButton* server_;
    QRadioButton* client_;
};

}  // namespace quillbox::setup
