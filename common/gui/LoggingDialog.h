// The log window of the tray programs: the lines of the log manager that pass its level filter,
// the three level buttons that choose the filter, "Clear" and "Hide". Hidden at start; hiding
// (the button or the close box) never destroys it, so lines keep arriving. At most 500 entries
// and 64,000 characters: the oldest lines make room for new ones. GUI thread only; the log
// manager's thread reaches it through GuiLogDisplay.
#pragma once

#include <QDialog>
#include <QSize>
#include <cstdint>
#include <functional>

class QPlainTextEdit;
class QRadioButton;

namespace quillbox::gui {

class LoggingDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kMaxEntries = 500;
    static constexpr int kMaxCharacters = 64000;
    static constexpr int kServerClearId = 1011;
    static constexpr int kClientClearId = 1001;

    // caption: "Quillbox - server logging" or "Quillbox - client logging"; clearId: the object
    // name of "Clear" (1011 in the server, 1001 in the client).
    LoggingDialog(const QString& caption, int clearId, QWidget* parent = nullptr);

    // A line as the log manager formats it, with or without its CR LF.
    void AddLine(const QString& line);
    // Puts the filter into the level buttons (a new run of the log manager starts with it).
    void SetLevelFilter(std::int32_t filter);
    std::int32_t LevelFilter() const;
    // Called with the chosen filter when the user clicks a level button.
    void OnLevelFilterChosen(std::function<void(std::int32_t)> chosen) {
        chosen_ = std::move(chosen);
    }

    // The tray command: shown at its first size, restored when minimised.
    void ShowWindow();
    void HideWindow();
    bool IsShownByUser() const { return shownByUser_; }

    QString Text() const;
    int EntryCount() const;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    void Clear();
    void LevelClicked();

    QRadioButton* buttons_[3];  // Error, Warning, Info
    QPlainTextEdit* text_;
    QSize initialSize_;
    bool shownByUser_ = false;
    std::function<void(std::int32_t)> chosen_;
};

}  // namespace quillbox::gui
