#include "common/log/StderrConsole.h"

#include <cstdio>

#include "common/text/Text.h"

namespace quillbox {
namespace {

constexpr std::string_view kClearLine = "\r\033[K";

}  // namespace

StderrConsole::StderrConsole(bool terminal, int columns) : terminal_(terminal), columns_(columns) {}

void StderrConsole::Write(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}

std::string StderrConsole::Fitted(std::string_view text) const {
    // A line longer than the terminal would wrap, and the clearing would leave its first part.
    if (columns_ <= 1) {
        return std::string(text);
    }
    const auto room = static_cast<std::size_t>(columns_ - 1);
    std::size_t shown = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (starts && ++shown > room) {
            return std::string(text.substr(0, i));
        }
    }
    return std::string(text);
}

void StderrConsole::Line(std::string_view text) {
    platform::MutexLock lock(mutex_);
    std::string out;
    if (!live_.empty()) {
        out += kClearLine;
    }
    // No text shown here (a peer's file name in a balloon) may move the cursor or start a line.
    out += EscapedForLog(text);
    out += '\n';
    out += live_;
    Write(out);
}

bool StderrConsole::Live(std::string_view text) {
    if (!terminal_) {
        return false;
    }
    platform::MutexLock lock(mutex_);
    if (text.empty() && live_.empty()) {
        return true;
    }
    live_ = Fitted(EscapedForLog(text));
    Write(std::string(kClearLine) + live_);
    return true;
}

}  // namespace quillbox
