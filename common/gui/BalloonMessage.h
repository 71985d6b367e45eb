// The balloon message of a tray program: a small titled window with an information or error
// icon, the text and a close button, near the bottom right of the screen. It closes by itself
// after its lifetime, at once on a key press or mouse click in the program, when its owner
// window is (de)activated or its tray menu opens, and when the next message replaces it. One
// object shows at most one message at a time. GUI thread only.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class QLabel;
class QToolButton;

namespace quillbox::gui {

class GuiAlarm;
class GuiClock;

class BalloonMessage : public QObject {
    Q_OBJECT

  public:
    static constexpr int kMaxTitleLength = 498;
    static constexpr int kMaxTextLength = 3997;

    enum class Icon { Information, Error };

    // owner: the main dialog; its activation changes close the message.
    BalloonMessage(QWidget* owner, QString title, GuiClock& clock);
    ~BalloonMessage() override;

    // Closes an open message first. seconds 0: stays until closed another way.
    void ShowBalloonMessage(const QString& text, int seconds, Icon icon);
    void Close();

    bool IsOpen() const { return window_ != nullptr; }
    // The open message's window, for tests and screenshots; null while none is open.
    QWidget* Window() const { return window_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QWidget> owner_;
    QString title_;
    GuiClock& clock_;
    QWidget* window_ = nullptr;  // owned; deleted by Close
    std::unique_ptr<GuiAlarm> lifetime_;
};

}  // namespace quillbox::gui
