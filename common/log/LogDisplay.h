// What a log manager shows: the receiver of every line that passes the level filter.
// Called on the log manager's thread only; the implementer marshals to its own thread if needed.
#pragma once

#include <cstdint>
#include <string>

#include "common/status/Status.h"

namespace quillbox {

class LogManager;

class LogDisplay {
  public:
    virtual ~LogDisplay() = default;
    // line: the log line followed by CR LF, as it goes into the text box; level: the entry's.
    virtual void AddLine(const std::string& line, std::int32_t level) = 0;
    // The owner asked for the window to be shown (ShowLogWindow).
    virtual void Show() {}
    // A run of the manager begins, before any line of it. The manager lives as long as its
    // owner; its LevelFilter and SetLevelFilter may be used from any thread meanwhile.
    virtual void Started(LogManager& /*manager*/) {}
    // A logbook or user-activity file could not be opened while the run still tells of that
    // (until its first successful open); failure's text is the file class's German one. The
    // front end decides how the user learns of it; it must not let the log thread wait.
    virtual void FileFailed(const Status& /*failure*/) {}
};

}  // namespace quillbox
