#include "server/admin/ServerLogsArchive.h"

#include <string_view>

#include "platform/File.h"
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

// Every listed file that passes the filter, in listing order, until stopping is set.
void AddListing(std::vector<ZipSourceFile>& sources, const std::string& folder,
                bool scanResultsOnly, const std::atomic<bool>& stopping) {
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
        sources.push_back({e.name, platform::JoinPath(folder, e.name)});
    }
}

}  // namespace

std::unique_ptr<ZipStreamWriter> ServerLogsContainer(const ServerLogsSources& sources,
                                                     const std::atomic<bool>& stopping) {
    std::vector<ZipSourceFile> files;
    files.push_back({"QuillboxServer.xml", sources.configFile});
    AddListing(files, sources.configFolder, true, stopping);
    AddListing(files, sources.logsFolder, false, stopping);
    ZipStreamWriter::Options options;
    options.leaveOutUnreadable = true;
    return std::make_unique<ZipStreamWriter>(std::move(files), options);
}

std::vector<std::string> BuildServerLogsArchive(const std::string& archivePath,
                                                const ServerLogsSources& sources,
                                                const std::atomic<bool>& stopping) {
    if (platform::fs::Exists(archivePath)) {
        platform::fs::Delete(archivePath);
    }
    auto container = ServerLogsContainer(sources, stopping);
    if (container->Prepare() != ZipStreamWriter::State::Ready) {
        return {};
    }
    platform::File out;
    platform::File::Mode mode;
    mode.access = platform::File::Access::Write;
    mode.create = true;
    mode.truncate = true;
    mode.ownerOnly = true;  // the server's configuration, keys and hashes
    if (out.Open(archivePath, mode) != platform::FileError::None) {
        return {};
    }
    std::vector<std::uint8_t> piece(256u << 10);
    bool written = true;
    for (;;) {
        const std::size_t n = container->Read(piece.data(), piece.size());
        if (n == 0) {
            break;
        }
        written = written && out.Write(piece.data(), n) == platform::FileError::None;
    }
    if (out.Close() != platform::FileError::None || !written || container->Failed()) {
        platform::fs::Delete(archivePath);
        return {};
    }
    return container->EntryNames();
}

}  // namespace quillbox::server
