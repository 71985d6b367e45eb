// The temporary files that uploads write in a project's tree before they are renamed over their
// targets. The project scan removes such files as the leftovers of a crash, but never one that
// an upload is writing. Any thread; shared through the project's runtime.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "platform/Mutex.h"

namespace quillbox::server {

class UploadTempFiles {
  public:
    // "%s\~upload_%d.tmp" (folder, connection slot): a name no scan lists and no client sees.
    static std::string PathFor(const std::string& folder, int slot);
    // A file name of that form, also the partial name an unpack under way writes first.
    static bool IsTempName(std::string_view name);

    // While claimed, RemoveLeftover leaves path and its unpack's partial file alone.
    void Claim(const std::string& path);
    void Release(const std::string& path);
    // Deletes a file of a temporary name unless an upload claims the name it stands for; true
    // when it was deleted.
    bool RemoveLeftover(const std::string& path);

  private:
    platform::Mutex mutex_;
    std::multiset<std::string> claimed_ GUARDED_BY(mutex_);
};

// Claims a temporary path for its lifetime.
class UploadTempClaim {
  public:
    UploadTempClaim(UploadTempFiles* files, std::string path)
        : files_(files), path_(std::move(path)) {
        if (files_ != nullptr) {
            files_->Claim(path_);
        }
    }
    ~UploadTempClaim() {
        if (files_ != nullptr) {
            files_->Release(path_);
        }
    }
    UploadTempClaim(const UploadTempClaim&) = delete;
    UploadTempClaim& operator=(const UploadTempClaim&) = delete;

    const std::string& Path() const { return path_; }

  private:
    UploadTempFiles* files_;
    std::string path_;
};

}  // namespace quillbox::server
