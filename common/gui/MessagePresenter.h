// How the GUI shows message boxes: the real one uses QMessageBox, tests give a presenter that
// records the texts and answers from a script. GUI thread only.
#pragma once

#include <QString>

class QWidget;

namespace quillbox::gui {

class MessagePresenter {
  public:
    enum class Kind { Information, Warning, Error };

    virtual ~MessagePresenter() = default;
    // Blocks (a modal box) until the user has pressed OK.
    virtual void ShowMessage(QWidget* parent, const QString& title, const QString& text,
                             Kind kind) = 0;
    // True only for Yes.
    virtual bool AskYesNo(QWidget* parent, const QString& title, const QString& question) = 0;
};

class QtMessagePresenter : public MessagePresenter {
  public:
    void ShowMessage(QWidget* parent, const QString& title, const QString& text,
                     Kind kind) override;
    bool AskYesNo(QWidget* parent, const QString& title, const QString& question) override;
};

}  // namespace quillbox::gui
