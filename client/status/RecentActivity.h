// The last files a project sent, received, deleted or met in conflict, with times, for the
// client's window: kept in ".\Config\Activity_%s.txt" (project name) beside the status file,
// newest last, at most kKept entries. Each entry has a number that only grows, so a reader can
// tell what is new since it last looked (the window balloons new conflicts). Plain values and
// pure functions; any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace quillbox::client {

enum class ActivityKind { Sent, Received, DeletedHere, DeletedOnServer, Conflict };

// "sent", "received", "deleted here", "deleted on server", "conflict"
std::string_view ActivityWord(ActivityKind kind);

struct ActivityEntry {
    std::uint64_t number = 0;
    std::string time;  // "2024-05-01 12:00:03"
    ActivityKind kind = ActivityKind::Sent;
    std::string file;  // "folder\file" as the plan names it
    std::string path;  // the file's real path on this machine
    // A conflict: what happened to both copies, in a sentence that names the file and the other
    // copy by their real paths where they are on this machine.
    std::string note;
    bool operator==(const ActivityEntry&) const = default;
};

class RecentActivity {
  public:
    static constexpr std::size_t kKept = 50;

    // Numbered after the last one.
    void Add(ActivityEntry entry);
    const std::deque<ActivityEntry>& Entries() const { return entries_; }
    std::uint64_t LastNumber() const { return entries_.empty() ? 0 : entries_.back().number; }

    std::string Format() const;
    // Lines that cannot be read are left out; nothing is lost of the others.
    static RecentActivity Parse(std::string_view text);
    static RecentActivity Read(const std::string& path);
    bool Write(const std::string& path) const;

  private:
    std::deque<ActivityEntry> entries_;
};

// The balloon of a conflict: which file, of which project, and where the other copy is.
std::string ConflictBalloonText(const std::string& project, const ActivityEntry& conflict);

}  // namespace quillbox::client
