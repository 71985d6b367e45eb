// The pid file of a long-running program in its working folder. The program holds a write lock
// on it for as long as it runs, so a left-over file of a crashed run never counts: whoever asks
// gets the pid of the process that holds the lock, or none. The holder is the main thread's
// object; the query may run in any process.
#pragma once

#include <string>

namespace quillbox::platform {

class PidFile {
  public:
    PidFile() = default;
    ~PidFile();  // removes the file while still holding the lock
    PidFile(const PidFile&) = delete;
    PidFile& operator=(const PidFile&) = delete;

    enum class Outcome { Held, HeldByOther, Failed };
    // Creates (or takes over) the file, locks it and writes this process's pid into it.
    // HeldByOther: another running process holds it; otherPid says which.
    Outcome Acquire(const std::string& path, int& otherPid);

  private:
    int fd_ = -1;
    std::string path_;
};

// The pid of the process holding the lock of the pid file at path; 0 when none does (no file,
// or a file left behind by a process that has ended).
int PidFileHolder(const std::string& path);

// Sends SIGHUP to the process; false when it does not exist or may not be signalled.
bool SendHangup(int pid);

}  // namespace quillbox::platform
