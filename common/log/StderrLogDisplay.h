// The log display of headless programs: every line that passes the filter, and the text of a log
// file that cannot be opened, go to stderr, through the console when one is given (it keeps an
// updating line below the lines). Used by the log manager's thread only.
#pragma once

#include "common/log/LogDisplay.h"

namespace quillbox {

class StderrConsole;

class StderrLogDisplay : public LogDisplay {
  public:
    explicit StderrLogDisplay(StderrConsole* console = nullptr) : console_(console) {}
    void AddLine(const std::string& line, std::int32_t level) override;
    void FileFailed(const Status& failure) override;

  private:
    void Write(std::string text);

    StderrConsole* console_;
};

}  // namespace quillbox
