// What the dialog programs ask of the user outside their own windows: the Retry/Cancel question,
// the file and folder choosers, and opening a web page. The real one uses the platform's
// dialogs; tests give one that answers from a script. GUI thread only.
#pragma once

#include <QString>
#include <QUrl>

class QWidget;

namespace quillbox::gui {

class DialogPrompts {
  public:
    virtual ~DialogPrompts() = default;

    // A modal box with an error icon and the buttons Retry and Cancel; true for Retry.
    virtual bool AskRetryCancel(QWidget* parent, const QString& title, const QString& text) = 0;
    // An existing file, or empty when cancelled. filter: "XML files (*.xml);;All files (*)".
    virtual QString ChooseOpenFile(QWidget* parent, const QString& caption,
                                   const QString& filter) = 0;
    // Where to save, starting at suggested; an existing file is replaced only after the user
    // agreed. Empty when cancelled.
    virtual QString ChooseSaveFile(QWidget* parent, const QString& caption,
                                   const QString& suggested, const QString& filter) = 0;
    // An existing folder, or empty when cancelled.
    virtual QString ChooseFolder(QWidget* parent, const QString& caption) = 0;
    // Opens the page in the default web browser; false when that failed.
    virtual bool OpenUrl(const QUrl& url) = 0;
};

class QtDialogPrompts : public DialogPrompts {
  public:
    bool AskRetryCancel(QWidget* parent, const QString& title, const QString& text) override;
    QString ChooseOpenFile(QWidget* parent, const QString& caption, const QString& filter) override;
    QString ChooseSaveFile(QWidget* parent, const QString& caption, const QString& suggested,
                           const QString& filter) override;
    QString ChooseFolder(QWidget* parent, const QString& caption) override;
    bool OpenUrl(const QUrl& url) override;
};

}  // namespace quillbox::gui
