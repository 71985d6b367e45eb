// What stands on the local disk where a step wants a file: a symbolic link (never followed,
// never replaced), a folder of the file's name (an empty one gives way), or a file where a
// folder of the server's path belongs (moved aside under a conflict name). Names are
// project-relative ("RootFolder" is the root). Used on the worker's thread.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "client/sync/LocalSteps.h"
#include "platform/FileSystem.h"

namespace quillbox::client {

class TreeShapes {
  public:
    explicit TreeShapes(const LocalSteps& local) : local_(local) {}

    bool IsLink(const std::string& folder, const std::string& file) const;
    platform::fs::Shape ShapeOf(const std::string& folder, const std::string& file) const;
    bool IsFolder(const std::string& folder, const std::string& file) const;
    // Removes the folder where the file belongs when it holds nothing at all.
    bool RemoveEmptyFolder(const std::string& folder, const std::string& file) const;
    // The first part of the folder's path (from the root on) that is a regular file, as the
    // folder and name that file has in the project.
    std::optional<std::pair<std::string, std::string>> FileInTheWay(
        const std::string& folder) const;
    // A name beside file that nothing in folder has: "stem (conflict YYYY-MM-DD HH-MM-SS).ext".
    std::string ConflictName(const std::string& folder, const std::string& file) const;
    // Renames the local file; false when it could not.
    bool Rename(const std::string& folder, const std::string& file,
                const std::string& newName) const;

  private:
    const LocalSteps& local_;
};

}  // namespace quillbox::client
