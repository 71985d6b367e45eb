// The log manager's display in the GUI: every line and the show request go, queued, to a
// LoggingDialog on the GUI thread, and the dialog's level buttons set the manager's filter. A
// log file that cannot be opened is shown by showFailure, queued onto the GUI thread as well.
// Construct it on the GUI thread; the log manager's thread calls the LogDisplay operations. The
// dialog must outlive every run of a log manager that uses this display.
#pragma once

#include <QString>
#include <atomic>
#include <functional>

#include "common/log/LogDisplay.h"

namespace quillbox::gui {

class LoggingDialog;

class GuiLogDisplay : public LogDisplay {
  public:
    using FailureBox = std::function<void(const QString& text)>;  // runs on the GUI thread

    explicit GuiLogDisplay(LoggingDialog& dialog, FailureBox showFailure = {});

    void AddLine(const std::string& line, std::int32_t level) override;
    void Show() override;
    void Started(LogManager& manager) override;
    void FileFailed(const Status& failure) override;

  private:
    LoggingDialog& dialog_;
    FailureBox showFailure_;
    std::atomic<LogManager*> manager_{nullptr};
};

}  // namespace quillbox::gui
