#include "client/status/RecentActivity.h"

#include <array>
#include <charconv>
#include <utility>
#include <vector>

#include "client/status/SmallFile.h"
#include "platform/FileSystem.h"

namespace quillbox::client {
namespace {

constexpr std::array<std::pair<ActivityKind, std::string_view>, 5> kKinds{{
    {ActivityKind::Sent, "sent"},
    {ActivityKind::Received, "received"},
    {ActivityKind::DeletedHere, "deleted here"},
    {ActivityKind::DeletedOnServer, "deleted on server"},
    {ActivityKind::Conflict, "conflict"},
}};

// A field of a line: names may hold tabs, line breaks and backslashes.
void Field(std::string& out, std::string_view value) {
    for (char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
}

std::vector<std::string> Fields(std::string_view line) {
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            const char n = line[++i];
            fields.back() += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

}  // namespace

std::string_view ActivityWord(ActivityKind kind) {
    for (const auto& [k, word] : kKinds) {
        if (k == kind) {
            return word;
        }
    }
    return "sent";
}

void RecentActivity::Add(ActivityEntry entry) {
    entry.number = LastNumber() + 1;
    entries_.push_back(std::move(entry));
    while (entries_.size() > kKept) {
        entries_.pop_front();
    }
}

std::string RecentActivity::Format() const {
    std::string out;
    for (const ActivityEntry& e : entries_) {
        out += std::to_string(e.number);
        for (std::string_view f :
             {std::string_view(e.time), ActivityWord(e.kind), std::string_view(e.file),
              std::string_view(e.path), std::string_view(e.note)}) {
            out += '\t';
            Field(out, f);
        }
        out += '\n';
    }
    return out;
}

RecentActivity RecentActivity::Parse(std::string_view text) {
    RecentActivity activity;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const std::vector<std::string> f = Fields(line);
        if (f.size() != 6) {
            continue;
        }
        ActivityEntry e;
        const auto [ptr, ec] = std::from_chars(f[0].data(), f[0].data() + f[0].size(), e.number);
        if (ec != std::errc() || ptr != f[0].data() + f[0].size() ||
            e.number <= activity.LastNumber()) {
            continue;
        }
        bool known = false;
        for (const auto& [k, word] : kKinds) {
            if (word == f[2]) {
                e.kind = k;
                known = true;
            }
        }
        if (!known) {
            continue;
        }
        e.time = f[1];
        e.file = f[3];
        e.path = f[4];
        e.note = f[5];
        activity.entries_.push_back(std::move(e));
        if (activity.entries_.size() > kKept) {
            activity.entries_.pop_front();
        }
    }
    return activity;
}

RecentActivity RecentActivity::Read(const std::string& path) {
    std::string text;
    if (!platform::fs::ReadWholeFile(path, text)) {
        return {};
    }
    return Parse(text);
}

bool RecentActivity::Write(const std::string& path) const {
    return WriteSmallFile(path, Format());
}

std::string ConflictBalloonText(const std::string& project, const ActivityEntry& c) {
    return "Conflict in project " + project + ": " + (c.note.empty() ? c.path : c.note);
}

}  // namespace quillbox::client
