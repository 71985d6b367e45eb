// Finds left-over project root folders, remembers since when each has been without a project in
// ".\Config\ObsoleteFolders.xml" and deletes it once that is more than 14 days ago. Runs on the
// core thread (at every start and day roll-over); holds no state between sweeps.
#pragma once

#include <string>

#include "common/log/LogEntry.h"
#include "platform/Clock.h"
#include "server/model/ProjectList.h"
#include "server/model/ServerPaths.h"

namespace quillbox::server {

class ObsoleteFolderSweep {
  public:
    static constexpr const char* kListRoot = "ObsoleteFolders";
    static constexpr const char* kDeletedText = "Obsolete folder deleted: Foldername";

    // configFolder holds ObsoleteFolders.xml and its temporary ObsoleteFoldersNew.xml.
    ObsoleteFolderSweep(const platform::Clock& clock, LogTarget log,
                        std::string configFolder = ServerPaths{}.config);

    // The folder that holds the first project's root; only folders in it that hold a
    // "~RootRights.xml" (former project roots) are considered, never a project root, never a
    // link. Nothing happens for an empty list or a folder that must not be swept.
    void Sweep(const ProjectList& projects) const;

    // The swept folder for these projects, or empty when there is none that is safe to sweep.
    static std::string SweptFolder(const ProjectList& projects);

  private:
    void CheckCandidate(const std::string& candidate) const;
    void RemoveEntry(const std::string& candidate) const;
    std::string ListPath() const;
    std::string NewListPath() const;

    const platform::Clock& clock_;
    LogTarget log_;
    std::string configFolder_;
};

}  // namespace quillbox::server
