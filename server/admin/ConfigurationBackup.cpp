#include "server/admin/ConfigurationBackup.h"

#include <cstdio>

#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace quillbox::server {

ConfigurationBackup::ConfigurationBackup(const platform::Clock& clock, std::string folder)
    : clock_(clock), folder_(std::move(folder)) {}

std::string ConfigurationBackup::Stamp(const platform::LocalTime& t) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d_%02d-%02d-%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return buf;
}

std::string ConfigurationBackup::FreeName(const std::string& folder, const platform::LocalTime& t,
                                          const std::string& suffix) {
    const std::string stamp = Stamp(t);
    for (int n = 1; n <= 99; ++n) {
        char counter[8];
        std::snprintf(counter, sizeof counter, "_%02d_", n);
        const std::string name = platform::JoinPath(folder, stamp + counter + suffix);
        if (!platform::fs::Exists(name) && !platform::fs::IsSymlink(name)) {
            return name;
        }
    }
    return {};
}

std::string ConfigurationBackup::Copy(const std::string& source, const std::string& suffix) const {
    if (!platform::fs::IsFolder(folder_)) {
        platform::fs::CreateFolderPath(folder_, 0700);
    }
    const std::string target = FreeName(folder_, clock_.Now(), suffix);
    if (target.empty() || !platform::fs::CopyFile(source, target, false)) {
        return {};
    }
    platform::fs::SetMode(target, 0600);
    return target;
}

}  // namespace quillbox::server
