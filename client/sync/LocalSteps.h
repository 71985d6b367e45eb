// The synchronisation's steps on the client's disk: the in-use test, the folder of a new file,
// the deletion of a local file with its two messages, the length of a local file. Names are
// project-relative (folder "RootFolder" is the root). Used on the project's worker thread.
#pragma once

#include <cstdint>
#include <string>

#include "common/log/LogEntry.h"
#include "common/text/CFileNeu.h"

namespace quillbox::client {

class LocalSteps {
  public:
    LocalSteps(std::string root, std::string projectName, LogTarget log);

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
    // Removes the file (its outcome is not looked at) and posts the user-activity line and the
    // Warning "Project %s: deleted local file %s\%s".
    void DeleteLocally(const std::string& folder, const std::string& file);
    std::int64_t Length(const std::string& folder, const std::string& file);

    const std::string& Root() const { return root_; }

  private:
    std::string root_;
    std::string projectName_;
    LogTarget log_;
    CFileNeu file_;  // its reports are off: the synchronisation logs what matters
};

}  // namespace quillbox::client
