#include "common/gui/GuiLogDisplay.h"

#include <QString>
#include <utility>

#include "common/gui/GuiThread.h"
#include "common/gui/LoggingDialog.h"
#include "common/log/LogManager.h"

namespace quillbox::gui {

GuiLogDisplay::GuiLogDisplay(LoggingDialog& dialog, FailureBox showFailure)
    : dialog_(dialog), showFailure_(std::move(showFailure)) {
    dialog_.OnLevelFilterChosen([this](std::int32_t filter) {
        if (LogManager* manager = manager_.load()) {
            manager->SetLevelFilter(filter);
        }
    });
}

void GuiLogDisplay::AddLine(const std::string& line, std::int32_t) {
    PostToGui(&dialog_,
              [dialog = &dialog_, text = QString::fromStdString(line)] { dialog->AddLine(text); });
}

void GuiLogDisplay::Show() {
    PostToGui(&dialog_, [dialog = &dialog_] { dialog->ShowWindow(); });
}

void GuiLogDisplay::Started(LogManager& manager) {
    manager_.store(&manager);
    const std::int32_t filter = manager.LevelFilter();
    PostToGui(&dialog_, [dialog = &dialog_, filter] { dialog->SetLevelFilter(filter); });
}

void GuiLogDisplay::FileFailed(const Status& failure) {
    if (!showFailure_) {
        return;
    }
    PostToGui(&dialog_, [show = showFailure_, text = QString::fromStdString(failure.Message())] {
        show(text);
    });
}

}  // namespace quillbox::gui
