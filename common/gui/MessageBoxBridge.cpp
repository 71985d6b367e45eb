#include "common/gui/MessageBoxBridge.h"

#include <QWidget>

#include "common/gui/GuiThread.h"
#include "common/gui/MessagePresenter.h"

namespace quillbox::gui {

MessageBoxBridge::MessageBoxBridge(QWidget* parent, MessagePresenter& presenter, QString title)
    : parent_(parent), presenter_(presenter), title_(std::move(title)) {
    previous_ = platform::SetMessageBoxHandler([this](const std::string& text) { Show(text); });
}

MessageBoxBridge::~MessageBoxBridge() {
    platform::SetMessageBoxHandler(previous_);
}

void MessageBoxBridge::Show(const std::string& text) {
    const QString message = QString::fromStdString(text);
    RunOnGuiBlocking(&context_, [this, &message] {
        // A window hidden in the tray cannot carry a box: it then stands on its own.
        QWidget* parent = parent_ != nullptr && parent_->isVisible() ? parent_.data() : nullptr;
        presenter_.ShowMessage(parent, title_, message, MessagePresenter::Kind::Warning);
    });
}

}  // namespace quillbox::gui
