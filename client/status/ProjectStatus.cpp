#include "client/status/ProjectStatus.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <utility>

namespace quillbox::client {
namespace {

constexpr std::array<std::pair<ProjectState, std::string_view>, 5> kStates{{
    {ProjectState::Idle, "idle"},
    {ProjectState::Scanning, "scanning"},
    {ProjectState::Waiting, "waiting"},
    {ProjectState::Transferring, "transferring"},
    {ProjectState::Stopped, "stopped"},
}};

// Values never hold line breaks: file names with control characters are never synchronised.
std::string OneLine(std::string_view value) {
    std::string out(value);
    for (char& c : out) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return out;
}

template <class T>
T Number(std::string_view text) {
    T value{};
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

void Line(std::string& out, std::string_view key, std::string_view value) {
    out += key;
    out += '=';
    out += OneLine(value);
    out += '\n';
}

}  // namespace

std::string_view StateWord(ProjectState state) {
    for (const auto& [s, word] : kStates) {
        if (s == state) {
            return word;
        }
    }
    return "idle";
}

std::string StatusTime(const platform::LocalTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

std::string FormatStatus(const ProjectStatus& s) {
    std::string out;
    Line(out, "project", s.project);
    Line(out, "pid", std::to_string(s.pid));
    Line(out, "state", StateWord(s.state));
    Line(out, "updated", s.updated);
    Line(out, "cycle_start", s.cycleStart);
    Line(out, "sent", std::to_string(s.counts.sent));
    Line(out, "received", std::to_string(s.counts.received));
    Line(out, "deleted", std::to_string(s.counts.deleted));
    Line(out, "file", s.file);
    Line(out, "bytes_done", std::to_string(s.bytesDone));
    Line(out, "bytes_total", std::to_string(s.bytesTotal));
    Line(out, "last_start", s.lastStart);
    Line(out, "last_end", s.lastEnd);
    Line(out, "last_outcome", s.lastOutcome);
    Line(out, "last_failure", s.lastFailure);
    Line(out, "last_failure_at", s.lastFailureAt);
    Line(out, "unreachable", s.unreachable ? "1" : "0");
    Line(out, "last_sent", std::to_string(s.lastCounts.sent));
    Line(out, "last_received", std::to_string(s.lastCounts.received));
    Line(out, "last_deleted", std::to_string(s.lastCounts.deleted));
    return out;
}

std::optional<ProjectStatus> ParseStatus(std::string_view text) {
    ProjectStatus s;
    bool named = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            continue;
        }
        const std::string_view key = line.substr(0, eq);
        const std::string_view value = line.substr(eq + 1);
        if (key == "project") {
            s.project = std::string(value);
            named = !value.empty();
        } else if (key == "pid") {
            s.pid = Number<int>(value);
        } else if (key == "state") {
            for (const auto& [state, word] : kStates) {
                if (word == value) {
                    s.state = state;
                }
            }
        } else if (key == "updated") {
            s.updated = std::string(value);
        } else if (key == "cycle_start") {
            s.cycleStart = std::string(value);
        } else if (key == "sent") {
            s.counts.sent = Number<int>(value);
        } else if (key == "received") {
            s.counts.received = Number<int>(value);
        } else if (key == "deleted") {
            s.counts.deleted = Number<int>(value);
        } else if (key == "file") {
            s.file = std::string(value);
        } else if (key == "bytes_done") {
            s.bytesDone = Number<std::uint64_t>(value);
        } else if (key == "bytes_total") {
            s.bytesTotal = Number<std::uint64_t>(value);
        } else if (key == "last_start") {
            s.lastStart = std::string(value);
        } else if (key == "last_end") {
            s.lastEnd = std::string(value);
        } else if (key == "last_outcome") {
            s.lastOutcome = std::string(value);
        } else if (key == "last_failure") {
            s.lastFailure = std::string(value);
        } else if (key == "last_failure_at") {
            s.lastFailureAt = std::string(value);
        } else if (key == "unreachable") {
            s.unreachable = value == "1";
        } else if (key == "last_sent") {
            s.lastCounts.sent = Number<int>(value);
        } else if (key == "last_received") {
            s.lastCounts.received = Number<int>(value);
        } else if (key == "last_deleted") {
            s.lastCounts.deleted = Number<int>(value);
        }
    }
    if (!named) {
        return std::nullopt;
    }
    return s;
}

bool ServerUnreachable(std::string_view reason) {
    return reason.find("unable to connect to server") != std::string_view::npos;
}

}  // namespace quillbox::client
