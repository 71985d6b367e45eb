// The log manager's display in the GUI: every line and the show request go, queued, to a
// LoggingDialog on the GUI thread, and the dialog's level buttons set the manager's filter.
// Construct it on the GUI thread; the log manager's thread calls the LogDisplay operations. The
// dialog must outlive every run of a log manager that uses this display.
#pragma once

#include <atomic>

#include "common/log/LogDisplay.h"

namespace quillbox::gui {

class LoggingDialog;

class GuiLogDisplay : public LogDisplay {
  public:
    explicit GuiLogDisplay(LoggingDialog& dialog);

    void AddLine(const std::string& line, std::int32_t level) override;
    void Show() override;
    void Started(LogManager& manager) override;

  private:
    LoggingDialog& dialog_;
    std::atomic<LogManager*> manager_{nullptr};
};

}  // namespace quillbox::gui
