// What the server and the client sheet share: the buttons "Open Website - How to install...",
// "Install" and "Cancel", the fields bound to the values of the sheet without widgets, the root
// path rule when the install-folder field loses the focus, the folder chooser and the message
// boxes. A sheet closes with accepted() once it has values for its installation. GUI thread only.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "setup/SheetResult.h"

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

class SheetDialog : public QDialog {
    Q_OBJECT

  public:
    SheetDialog(const SetupContext& context, const QString& caption, QWidget* parent);

  protected:
    // Lays the groups out, then the closing line (may be empty) and the button row.
    void FinishLayout(const QList<QGroupBox*>& groups, const QString& closingLine,
                      const char* helpId, const char* installId);
    // The field shows value and gives it back before every change (see EditValues).
    QLineEdit* Bind(QLineEdit* field, std::string& value);
    // Every bound field into its value.
    void ReadValues();
    // Reads the values, lets change work on them, shows them again.
    void EditValues(const std::function<void()>& change);
    // "Search..." asks for a folder; when one is chosen, chosen gets it inside EditValues.
    void OnFolderSearch(QPushButton* search, std::function<void(const std::string& folder)> chosen);
    // left runs inside EditValues whenever this field loses the focus.
    void WatchInstallFolder(QLineEdit* field, std::function<void()> left);
    // A field "Install" does not need.
    static void MarkOptional(QLineEdit* field);
    // A masked field below password that must hold the same text before "Install" goes on.
    void AddRepeat(QLineEdit* password, QLineEdit* repeat);

    // "Install" with what the sheet made of the fields: accepted with the values (their folders
    // made absolute), or the message shown and the sheet left open.
    template <typename Values>
    void AcceptInstall(SheetResult<Values> result, std::optional<Values>& values) {
        if (const std::string refusal = Refusal(result.message); !refusal.empty()) {
            ShowMessage(refusal);
            return;
        }
        result.values->installFolder = AbsolutePath(result.values->installFolder);
        result.values->rootPath = AbsolutePath(result.values->rootPath);
        values = std::move(result.values);
        accept();
    }

    void ShowMessage(const std::string& text);
    // A relative path becomes absolute against setup's working folder: the installed program
    // reads the configuration from its own folder, where a relative path would mean another.
    static std::string AbsolutePath(const std::string& path);

    virtual void OnInstall() = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;

    const SetupContext& context_;

  private:
    // The platform's folder chooser; empty when cancelled.
    QString ChooseFolder();
    // What "Install" shows instead of going on: the core's refusal with the labels of the empty
    // fields after "Fill in all fields!", or a password not repeated alike; empty when none.
    std::string Refusal(const std::string& coreMessage) const;
    std::string MissingFieldNames() const;

    QLineEdit* password_ = nullptr;
    QLineEdit* repeat_ = nullptr;

    std::vector<std::pair<QLineEdit*, std::string*>> bound_;
    QLineEdit* watched_ = nullptr;
    std::function<void()> watchedLeft_;
};

}  // namespace quillbox::setup
