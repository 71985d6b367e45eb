// When refused connections reach the log: the first at once, those that follow as one line per
// quiet period, so that a host hammering the server cannot fill the logbook. Core thread only.
#pragma once

namespace quillbox::server {

class RefusalReport {
  public:
    explicit RefusalReport(int quietTicks = 60) : quietTicks_(quietTicks) {}

    void Reset() {
        quiet_ = 0;
        unreported_ = 0;
    }
    // A refused connection; true when it is to be logged now.
    bool Refused() {
        if (quiet_ == 0) {
            quiet_ = quietTicks_;
            return true;
        }
        ++unreported_;
        return false;
    }
    // Once per tick: the count refused without a line, when the quiet period is over and there
    // were any (a new quiet period then starts); otherwise 0.
    int Tick() {
        if (quiet_ == 0 || --quiet_ > 0 || unreported_ == 0) {
            return 0;
        }
        const int count = unreported_;
        unreported_ = 0;
        quiet_ = quietTicks_;
        return count;
    }

  private:
    const int quietTicks_;
    int quiet_ = 0;  // ticks until refusals are logged again
    int unreported_ = 0;
};

}  // namespace quillbox::server
