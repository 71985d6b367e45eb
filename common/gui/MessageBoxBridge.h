// Installs the GUI's message boxes as the core's message-box bridge for its lifetime: a core
// thread that shows a text waits until the box on the GUI thread has been answered. Construct
// and destroy it on the GUI thread; the previous handler comes back at destruction. Destroy it
// only after the core threads that may show boxes have ended (or while the event loop runs).
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/MessageBox.h"

class QWidget;

namespace quillbox::gui {

class MessagePresenter;

class MessageBoxBridge {
  public:
    // parent: the window the boxes belong to (may be null); title: the boxes' caption.
    MessageBoxBridge(QWidget* parent, MessagePresenter& presenter, QString title);
    ~MessageBoxBridge();
    MessageBoxBridge(const MessageBoxBridge&) = delete;
    MessageBoxBridge& operator=(const MessageBoxBridge&) = delete;

  private:
    void Show(const std::string& text);

    QObject context_;  // lives on the GUI thread; boxes run there
    QPointer<QWidget> parent_;
    MessagePresenter& presenter_;
    QString title_;
    platform::MessageBoxHandler previous_;
};

}  // namespace quillbox::gui
