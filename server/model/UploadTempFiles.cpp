#include "server/model/UploadTempFiles.h"

#include "platform/FileSystem.h"

namespace quillbox::server {

namespace {

constexpr std::string_view kPrefix = "~upload_";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::string_view kPartSuffix = ".part";

}  // namespace

std::string UploadTempFiles::PathFor(const std::string& folder, int slot) {
    return folder + "\\" + std::string(kPrefix) + std::to_string(slot) + std::string(kSuffix);
}

bool UploadTempFiles::IsTempName(std::string_view name) {
    if (!name.starts_with(kPrefix)) {
        return false;
    }
    if (name.ends_with(kPartSuffix)) {
        name.remove_suffix(kPartSuffix.size());
    }
    return name.ends_with(kSuffix);
}

void UploadTempFiles::Claim(const std::string& path) {
    const platform::MutexLock lock(mutex_);
    claimed_.insert(path);
}

void UploadTempFiles::Release(const std::string& path) {
    const platform::MutexLock lock(mutex_);
    const auto it = claimed_.find(path);
    if (it != claimed_.end()) {
        claimed_.erase(it);
    }
}

bool UploadTempFiles::RemoveLeftover(const std::string& path) {
    std::string_view base(path);
    if (base.ends_with(kPartSuffix)) {
        base.remove_suffix(kPartSuffix.size());
    }
    // Under the lock, so that no upload claims the name between the test and the deletion.
    const platform::MutexLock lock(mutex_);
    if (claimed_.count(std::string(base)) != 0) {
        return false;
    }
    return platform::fs::Delete(path);
}

}  // namespace quillbox::server
