// The synchronisation's steps on the client's disk: the in-use test, the folder of a new file,
// the deletion of a local file with its two messages, the length of a local file. Names are
// project-relative (folder "RootFolder" is the root). Used on the project's worker thread.
#pragma once

#include <cstdint>
#include <string>

#include "common/log/LogEntry.h"
#include "common/text/TextFile.h"

namespace quillbox::client {

class LocalVersions;

class LocalSteps {
  public:
    // versions: where a deletion moves the file instead (none: it is removed).
    LocalSteps(std::string root, std::string projectName, LogTarget log,
               LocalVersions* versions = nullptr);

    // "%s\%s" (root, file) for "RootFolder", else "%s\%s\%s" (root, folder, file).
    std::string LocalPath(const std::string& folder, const std::string& file) const;
    // The root for "RootFolder", else "%s\%s" (root, folder).
    std::string LocalFolder(const std::string& folder) const;
    // No folder on the way from the root to the folder is a symbolic link.
    bool StaysInsideRoot(const std::string& folder) const;

    // Another process holds a lock on the file (a missing file is not locked).
    bool IsLocked(const std::string& folder, const std::string& file);
    // Creates every missing level; true when the folder exists afterwards.
    bool PrepareFolder(const std::string& folder);
    // Removes the file, or moves it into the versions, and posts the user-activity line and the
    // Warning "Project %s: deleted local file %s\%s". False (the file stays) only when the
    // versions could not take it; a failed removal is not looked at.
    bool DeleteLocally(const std::string& folder, const std::string& file);
    LocalVersions* Versions() const { return versions_; }
    std::int64_t Length(const std::string& folder, const std::string& file);

    const std::string& Root() const { return root_; }

  private:
    std::string root_;
    std::string projectName_;
    LogTarget log_;
    TextFile file_;  // measures lengths; the synchronisation logs what matters
    LocalVersions* versions_;
};

}  // namespace quillbox::client
