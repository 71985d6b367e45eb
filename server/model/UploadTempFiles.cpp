#include "server/model/UploadTempFiles.h"

#include "common/zip/TransferContainer.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace quillbox::server {

namespace {

constexpr std::string_view kPrefix = "~upload_";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::string_view kPartSuffix = ".part";

// "~upload_%d.tmp" itself.
bool IsBaseName(std::string_view name) {
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) {
        return false;
    }
    const std::string_view number =
        name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    return !number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos;
}

// The temporary name that unpacking writes before it renames to base: for a file that lies at
// path, the same place with the unpacker's partial name.
std::string PartialOf(const std::string& path) {
    return ReceivingPath(path);
}

// The base name a file name stands for: itself, the unpacker's partial of it, or an older
// form with ".part" appended; empty for any other name.
std::string BaseOf(std::string_view name) {
    if (IsBaseName(name)) {
        return std::string(name);
    }
    if (!name.ends_with(kPartSuffix)) {
        return {};
    }
    std::string_view stem = name.substr(0, name.size() - kPartSuffix.size());
    if (IsBaseName(stem)) {
        return std::string(stem);
    }
    if (stem.starts_with('~')) {
        stem.remove_prefix(1);
        if (IsBaseName(stem) && PartialOf(std::string(stem)) == name) {
            return std::string(stem);
        }
    }
    return {};
}

}  // namespace

std::string UploadTempFiles::PathFor(const std::string& folder, int slot) {
    return platform::JoinPath(folder,
                              std::string(kPrefix) + std::to_string(slot) + std::string(kSuffix));
}

bool UploadTempFiles::IsTempName(std::string_view name) {
    return !BaseOf(name).empty();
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
    const std::string base = BaseOf(platform::LastPart(path));
    if (base.empty()) {
        return false;
    }
    const std::string parent(platform::ParentPart(path));
    const std::string claimedAs = platform::JoinPath(parent, base);
    // Under the lock, so that no upload claims the name between the test and the deletion.
    const platform::MutexLock lock(mutex_);
    if (claimed_.count(claimedAs) != 0) {
        return false;
    }
    return platform::fs::Delete(path);
}

}  // namespace quillbox::server
