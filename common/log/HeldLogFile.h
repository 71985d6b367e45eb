// One log file the log thread keeps open between lines (the logbook, the user-activity file):
// opened again when the name changes (a new month), when the name no longer leads to the open
// file (moved or removed), or after a failed write. The lock is held only around each line, so
// readers (the logs archive) and other writers still get their turn. The log thread's object.
#pragma once

#include <string>

#include "common/status/Status.h"
#include "platform/File.h"

namespace quillbox {

class HeldLogFile {
  public:
    // Appends the line and CR LF (one byte per character) to the file called name, created
    // for its owner alone (0600, also for one from before). Only a failure to open or lock
    // comes back: once the file is ours, the rest of the line is written or not.
    Status Append(const std::string& name, const std::string& line);
    void Close();

  private:
    Status Open(const std::string& name);
    // Lock, seek to the end, write, unlock; false when any of it failed.
    bool WriteLocked(const std::string& bytes, Status& lockFailure);

    platform::File file_;
    std::string name_;
    platform::FileId id_;
};

}  // namespace quillbox
