// Stops a program a test starts at a named place of a transfer (platform/StopPoint.h), so that
// the test can kill it exactly there. The programs started while a StopPointFile lives find it
// through their environment; Arm names the point before the run that should stop there.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "support/Eventually.h"

namespace quillbox::test {

class StopPointFile {
  public:
    explicit StopPointFile(std::string path) : path_(std::move(path)) {
        ::setenv("QB_STOP_POINT_FILE", path_.c_str(), 1);
    }
    ~StopPointFile() {
        Disarm();
        ::unsetenv("QB_STOP_POINT_FILE");
    }
    StopPointFile(const StopPointFile&) = delete;
    StopPointFile& operator=(const StopPointFile&) = delete;

    void Arm(const std::string& point) const { std::ofstream(path_) << point << "\n"; }
    void Disarm() const { std::remove(path_.c_str()); }

  private:
    std::string path_;
};

// The state letter of a process in /proc ('T' once it has stopped, 'Z' once it has ended), or
// 0 when it is gone.
inline char ProcessState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

// True once the process has stopped at its point; false when it ended first or after timeoutMs.
inline bool WaitUntilStopped(pid_t pid, int timeoutMs = 120000) {
    char state = 0;
    Eventually(
        [&] {
            state = ProcessState(pid);
            return state == 'T' || state == 't' || state == 'Z' || state == 0;
        },
        timeoutMs);
    return state == 'T' || state == 't';
}

}  // namespace quillbox::test
