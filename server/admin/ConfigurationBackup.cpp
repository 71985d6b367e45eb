#include "server/admin/ConfigurationBackup.h"

#include <cstdio>

#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace quillbox::server {

ConfigurationBackup::ConfigurationBackup(const platform::Clock& clock, std::string folder)
    : clock_(clock), folder_(std::move(folder)) {}

std::string ConfigurationBackup::Stamp(const platform::LocalTime& t) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d_%02d_%02d %02d_%02d_%02d", t.day, t.month, t.year % 100,
                  t.hour, t.minute, t.second);
    return buf;
}

std::string ConfigurationBackup::Copy(const std::string& source, const std::string& suffix,
                                      bool keepExisting) const {
    if (!platform::fs::IsFolder(folder_)) {
        platform::fs::CreateFolderPath(folder_, 0700);
    }
    const std::string target = platform::JoinPath(folder_, Stamp(clock_.Now()) + "_" + suffix);
    if (keepExisting && platform::fs::IsFile(target)) {
        return target;
    }
    if (!platform::fs::CopyFile(source, target, true)) {
        return {};
    }
    platform::fs::SetMode(target, 0600);
    return target;
}

}  // namespace quillbox::server
