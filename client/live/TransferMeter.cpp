#include "client/live/TransferMeter.h"

#include <cstdio>

namespace quillbox::client {

std::string FormatSize(std::uint64_t bytes) {
    if (bytes < 1024) {
        return std::to_string(bytes) + " bytes";
    }
    static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

std::string FormatDuration(std::int64_t seconds) {
    if (seconds < 0) {
        seconds = 0;
    }
    if (seconds < 60) {
        return std::to_string(seconds) + " s";
    }
    if (seconds < 3600) {
        return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
    }
    return std::to_string(seconds / 3600) + " h " + std::to_string(seconds % 3600 / 60) + " min";
}

void TransferMeter::Begin(std::int64_t nowMs) {
    startMs_ = nowMs;
    lastLiveMs_ = nowMs;
    lastLogMs_ = nowMs;
}

std::string TransferMeter::Figures(std::uint64_t done, std::uint64_t total,
                                   std::int64_t nowMs) const {
    const std::int64_t elapsedMs = nowMs - startMs_;
    if (total == 0 || elapsedMs <= 0) {
        return {};
    }
    if (done > total) {
        done = total;
    }
    const auto percent = static_cast<int>(done * 100 / total);
    std::string text = std::to_string(percent) + "% of " + FormatSize(total);
    const double rate = static_cast<double>(done) * 1000.0 / static_cast<double>(elapsedMs);
    if (done == 0 || rate < 1.0) {
        return text;
    }
    const auto left = static_cast<std::int64_t>(static_cast<double>(total - done) / rate + 0.5);
    text += ", " + FormatSize(static_cast<std::uint64_t>(rate)) + "/s, " + FormatDuration(left) +
            " left";
    return text;
}

TransferMeter::Tick TransferMeter::Next(std::int64_t nowMs) {
    Tick tick;
    if (nowMs - lastLiveMs_ >= kLiveIntervalMs) {
        tick.live = true;
        lastLiveMs_ = nowMs;
    }
    if (nowMs - lastLogMs_ >= kLogIntervalMs) {
        tick.log = tick.live = true;
        lastLogMs_ = lastLiveMs_ = nowMs;
    }
    return tick;
}

}  // namespace quillbox::client
