#include "server/admin/ServerLogsArchive.h"

#include <string_view>

#include "common/zip/ZipArchiveWriter.h"
#include "common/zip/ZipStatus.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace quillbox::server {
namespace {

bool IsScanResultName(std::string_view name) {
    constexpr std::string_view prefix = "Scanresult", suffix = ".xml";
    return name.size() >= prefix.size() + suffix.size() &&
           name.substr(0, prefix.size()) == prefix &&
           name.substr(name.size() - suffix.size()) == suffix;
}

// Adds every listed file that passes the filter, in listing order, until stopping is set.
void AddListing(ZipArchiveWriter& zip, const std::string& folder, bool scanResultsOnly,
                const std::atomic<bool>& stopping, std::vector<std::string>& added) {
    const auto entries = platform::fs::ListFolder(folder);
    if (!entries) {
        return;
    }
    for (const auto& e : *entries) {
        if (stopping.load()) {
            return;
        }
        if (e.isFolder || e.size == 0 || (scanResultsOnly && !IsScanResultName(e.name))) {
            continue;
        }
        if (zip.AddFile(e.name, platform::JoinPath(folder, e.name)) == kZipOk) {
            added.push_back(e.name);
        }
    }
}

}  // namespace

std::vector<std::string> BuildServerLogsArchive(const std::string& archivePath,
                                                const ServerLogsSources& sources,
                                                const std::atomic<bool>& stopping) {
    std::vector<std::string> added;
    if (platform::fs::Exists(archivePath)) {
        platform::fs::Delete(archivePath);
    }
    ZipArchiveWriter zip;
    if (zip.Create(archivePath) != kZipOk) {
        return added;
    }
    if (zip.AddFile("QuillboxServer.xml", sources.configFile) == kZipOk) {
        added.push_back("QuillboxServer.xml");
    }
    AddListing(zip, sources.configFolder, true, stopping, added);
    AddListing(zip, sources.logsFolder, false, stopping, added);
    zip.Close();
    return added;
}

}  // namespace quillbox::server
