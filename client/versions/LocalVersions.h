// What a project's synchronisation keeps on the client: the local file that a download replaces
// and the one that a deletion on the server's side removes go into the project's versions folder
// first. When one cannot be kept, the step leaves the file alone and fails. Used on the
// project's worker thread for one cycle.
#pragma once

#include <string>

#include "common/log/LogEntry.h"
#include "common/versions/VersionStore.h"
#include "protocol/ReplaceGuard.h"

namespace quillbox::client {

class LocalVersions : public protocol::ReplaceGuard {
  public:
    LocalVersions(VersionStore store, LogTarget log) : store_(std::move(store)), log_(log) {}

    bool BeforeReplace(const std::string& folder, const std::string& file,
                       const std::string& path) override;
    void AfterReplace(bool replaced) override;

    // Moves a local file that the server's side deleted into the store; false (and an Error)
    // when it cannot, and the file stays.
    bool KeepDeleted(const std::string& folder, const std::string& file, const std::string& path);

    // Where the last replaced or deleted file went (empty when there was none).
    const std::string& LastKept() const { return lastKept_; }

  private:
    VersionStore store_;
    LogTarget log_;
    std::string lastKept_;
};

}  // namespace quillbox::client
