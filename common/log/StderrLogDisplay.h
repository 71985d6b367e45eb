// The log display of headless programs: every line that passes the filter goes to stderr,
// through the console when one is given (it keeps an updating line below the lines). Used by
// the log manager's thread only.
#pragma once

#include "common/log/LogDisplay.h"

namespace quillbox {

class StderrConsole;

class StderrLogDisplay : public LogDisplay {
  public:
    explicit StderrLogDisplay(StderrConsole* console = nullptr) : console_(console) {}
    void AddLine(const std::string& line, std::int32_t level) override;

  private:
    StderrConsole* console_;
};

}  // namespace quillbox
