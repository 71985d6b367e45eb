// What a project's synchronisation keeps on the client: the local file that a download replaces
// and the one that a deletion on the server's side removes go into the project's versions folder
// first. When one cannot be kept, the step leaves the file alone and fails. Used for one cycle
// by the threads that carry its steps, several at once when the steps are spread over lanes.
#pragma once

#include <string>
#include <thread>
#include <unordered_map>

#include "common/log/LogEntry.h"
#include "common/versions/VersionStore.h"
#include "platform/Mutex.h"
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

    // Where the calling thread's last replaced or deleted file went, when that file was
    // folder\file (empty otherwise): each lane asks about its own step, and a step that kept
    // nothing never hears of an earlier one.
    std::string LastKept(const std::string& folder, const std::string& file) const;

  private:
    struct Kept {
        std::string relative;  // the file's project-relative name
        std::string path;      // where its copy went
    };
    Kept& LastKeptHere() REQUIRES(mutex_);

    mutable platform::Mutex mutex_;
    VersionStore store_ GUARDED_BY(mutex_);
    LogTarget log_;
    std::unordered_map<std::thread::id, Kept> lastKept_ GUARDED_BY(mutex_);
};

}  // namespace quillbox::client
