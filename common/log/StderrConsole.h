// The one writer of a headless program's stderr: whole lines and, on a terminal, one updating
// line (a transfer's progress) that every other line first clears and then redraws below
// itself. Any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/Mutex.h"

namespace quillbox {

class StderrConsole {
  public:
    // terminal: stderr is a terminal; columns: its width (0 when unknown).
    StderrConsole(bool terminal, int columns);

    // text and a line break.
    void Line(std::string_view text);
    // Replaces the updating line (an empty text removes it); false when stderr is no terminal,
    // where nothing is shown.
    bool Live(std::string_view text);

  private:
    void Write(const std::string& bytes) REQUIRES(mutex_);
    std::string Fitted(std::string_view text) const;

    const bool terminal_;
    const int columns_;
    platform::Mutex mutex_;  // also keeps each write whole
    std::string live_ GUARDED_BY(mutex_);
};

}  // namespace quillbox
