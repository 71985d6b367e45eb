// What the server and the client sheet share: the buttons "Open Website - How to install...",
// "Install" and "Cancel", the root path rule when the install-folder field loses the focus, the
// folder chooser and the message boxes. A sheet closes with accepted() once it has values for
// its installation. GUI thread only.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QUrl>
#include <string>

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace quillbox::gui {
class DialogPrompts;
class MessagePresenter;
}  // namespace quillbox::gui

namespace quillbox::setup {

// The user's answers and pages, shared by every window of setup.
struct SetupContext {
    gui::MessagePresenter& messages;
    gui::DialogPrompts& prompts;
    QUrl website;      // "Visit Website"
    QUrl installHelp;  // "Open Website - How to install..."
};

class CSetupSheet : public QDialog {
    Q_OBJECT

  public:
    CSetupSheet(const SetupContext& context, const QString& caption, QWidget* parent);

  protected:
    // Lays the groups out, then the closing line (may be empty) and the button row.
    void FinishLayout(const QList<QGroupBox*>& groups, const QString& closingLine,
                      const char* helpId, const char* installId);
    // The rule runs whenever this field loses the focus.
    void WatchInstallFolder(QLineEdit* field);

    // The platform's folder chooser; empty when cancelled.
    QString ChooseFolder();
    void ShowMessage(const std::string& text);
    // A relative path becomes absolute against setup's working folder: the installed program
    // reads the configuration from its own folder, where a relative path would mean another.
    static std::string AbsolutePath(const std::string& path);

    virtual void OnInstallFolderLeft() = 0;
    virtual void OnInstall() = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;

    const SetupContext& context_;

  private:
    QLineEdit* watched_ = nullptr;
};

}  // namespace quillbox::setup
