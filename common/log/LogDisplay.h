// What a log manager shows: the receiver of every line that passes the level filter.
// Called on the log manager's thread only; the implementer marshals to its own thread if needed.
#pragma once

#include <cstdint>
#include <string>

namespace quillbox {

class LogManager;

class LogDisplay {
  public:
    virtual ~LogDisplay() = default;
    // line: the log line followed by CR LF, as it goes into the text box; level: the entry's.
    virtual void AddLine(const std::string& line, std::int32_t level) = 0;
    // The owner asked for the window to be shown (WM_LOG_SHOW).
    virtual void Show() {}
    // A run of the manager begins, before any line of it. The manager lives as long as its
    // owner; its LevelFilter and SetLevelFilter may be used from any thread meanwhile.
    virtual void Started(LogManager& /*manager*/) {}
};

}  // namespace quillbox
