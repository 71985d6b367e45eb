// The log display of headless programs: every line that passes the filter goes to stderr.
// Used by the log manager's thread only.
#pragma once

#include "common/log/LogDisplay.h"

namespace quillbox {

class StderrLogDisplay : public LogDisplay {
  public:
    void AddLine(const std::string& line, std::int32_t level) override;
};

}  // namespace quillbox
