// The figures of a transfer under way as people read them: sizes, percent, rate and time left,
// and when the next progress line is due. Plain values; one transfer per meter, one thread.
#pragma once

#include <cstdint>
#include <string>

namespace quillbox::client {

// "512 bytes", "1.5 KiB", "12.3 MiB", "2.0 GiB"
std::string FormatSize(std::uint64_t bytes);
// "45 s", "3 min 5 s", "2 h 10 min"
std::string FormatDuration(std::int64_t seconds);

class TransferMeter {
  public:
    // Files below this size get no progress lines, only the line when they are done.
    static constexpr std::uint64_t kLargeFile = 4ull << 20;
    static constexpr std::int64_t kLiveIntervalMs = 500;  // a terminal's updating line
    static constexpr std::int64_t kLogIntervalMs = 5000;  // a line in the log

    struct Tick {
        bool live = false;  // time to update the updating line
        bool log = false;   // time for a line in the log as well
    };

    void Begin(std::int64_t nowMs);
    // "45% of 100.0 MiB, 12.3 MiB/s, 7 s left"; empty while nothing is known yet.
    std::string Figures(std::uint64_t done, std::uint64_t total, std::int64_t nowMs) const;
    // What is due at nowMs; a due line counts as shown from then on.
    Tick Next(std::int64_t nowMs);

  private:
    std::int64_t startMs_ = 0;
    std::int64_t lastLiveMs_ = 0;
    std::int64_t lastLogMs_ = 0;
};

}  // namespace quillbox::client
