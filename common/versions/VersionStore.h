// Keeps what a synchronisation replaces or deletes: the old file is moved into a versions
// folder under its project-relative path, with the local time of the move in its name
// ("Docs\report~2026-12-24_21-50-03.txt"), and old versions are swept by age and total size.
// One store per project; used by one thread at a time (the project's worker or a connection).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace quillbox {

class VersionStore {
  public:
    struct Limits {
        int keepDays = 30;            // versions older than this go at the sweep; 0: no age
        std::uint64_t maxMiB = 1024;  // at most this much per project; 0: no size bound
    };
    struct Version {
        std::string path;    // where the kept file is now
        std::string keptAt;  // "YYYY-MM-DD_HH-MM-SS" of the move (as in its name)
        std::uint64_t size = 0;
    };

    // folder: the project's versions folder (created on the first Keep, owner-only).
    VersionStore(std::string folder, Limits limits, const platform::Clock& clock);

    // Moves the file at path (relative: its "D\F" in the project) into the store. False when it
    // could not be moved: the caller must then leave the file where it is. A file that does not
    // exist needs no keeping and gives true.
    bool Keep(const std::string& path, const std::string& relative);
    // The same, but the file stays where it is (the store gets a hard link or a copy): for a
    // file that is about to be replaced by a rename, so that a failed replacement loses nothing.
    // The version's path (empty when there was no file), or nothing when it could not be kept.
    std::optional<std::string> KeepCopy(const std::string& path, const std::string& relative);
    // Removes a version that KeepCopy made for a replacement that did not happen: a hard link
    // to a file that stays in place would change with it.
    static void Discard(const std::string& versionPath);
    // The versions of one project file, oldest first.
    std::vector<Version> List(const std::string& relative) const;
    // The newest version, or the one kept at the given time (a prefix of "YYYY-MM-DD_HH-MM-SS"
    // picks the newest that starts with it).
    std::optional<Version> Find(const std::string& relative, const std::string& at = {}) const;
    // Copies a version back to target, which gets the current time as its last-write time so
    // that the next cycle sends it like any local change. The version stays in the store.
    static bool Restore(const Version& version, const std::string& target);
    // Removes versions older than keepDays, then the oldest until the store holds at most
    // maxMiB. Returns how many were removed.
    int Sweep() const;

    const std::string& Folder() const { return folder_; }

  private:
    std::string StampNow() const;
    std::optional<std::string> Put(const std::string& path, const std::string& relative,
                                   bool (*transfer)(const std::string&, const std::string&));

    std::string folder_;
    Limits limits_;
    const platform::Clock& clock_;
};

}  // namespace quillbox
