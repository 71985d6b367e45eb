#include "client/scan/LocalScan.h"

#include <cstdio>

#include "client/scan/LocalResultWriter.h"
#include "client/scan/NameFilters.h"
#include "common/text/Text.h"
#include "common/zip/TransferContainer.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/SystemError.h"
#include "protocol/wire/Payloads.h"
#include "protocol/wire/TransferNames.h"

namespace quillbox::client {
namespace {

// The scan's notion of a folder entry: the low half of the size is 0 (so empty files and files
// of a multiple of 4 GiB are walked into as folders and yield nothing).
bool CountsAsFolder(const platform::fs::DirEntry& e) {
    return (e.size & 0xFFFFFFFFull) == 0;
}

// Printable ASCII stays, every other byte becomes \xNN, so the log shows what is on disk.
std::string Escaped(std::string_view name) {
    std::string out;
    for (unsigned char c : name) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out;
}

std::string FolderText(const std::string& relative) {
    return relative.empty() ? std::string(protocol::kRootFolderName) : relative;
}

void CreateMark(const std::string& path) {
    platform::File file;
    platform::File::Mode mode;
    mode.access = platform::File::Access::Write;
    mode.create = true;
    file.Open(path, mode);
}

bool Below(std::string_view folder, std::string_view top) {
    return folder == top ||
           (folder.size() > top.size() && folder.starts_with(top) && folder[top.size()] == '\\');
}

}  // namespace

struct LocalScan::Walk {
    explicit Walk(ScanResultIndex& r) : result(r) {}
    ScanResultIndex& result;
    std::string folder;  // of the folder element being filled, "" before the first
    std::optional<ScanResultIndex> before;  // the result before, read when first needed
    bool beforeRead = false;

    void Add(const std::string& relative, std::string_view name, std::uint64_t time) {
        const std::string text = FolderText(relative);
        if (result.Folders().empty() || text != folder) {
            result.AddFolder(text);
            folder = text;
        }
        result.AddFile(name, time);
    }
};

LocalScan::LocalScan(const ClientProject& project, ClientFolders folders, LogTarget log,
                     const std::atomic<bool>& shuttingDown, bool removeLeftovers)
    : project_(project),
      folders_(std::move(folders)),
      log_(std::move(log)),
      shuttingDown_(shuttingDown),
      removeLeftovers_(removeLeftovers) {}

std::string LocalScan::UnsyncedMark(const ClientFolders& folders, const std::string& project) {
    return folders.LocalResultPath(project) + ".unsynced";
}

void LocalScan::Settled() {
    platform::fs::Delete(UnsyncedMark(folders_, project_.projectName));
}

void LocalScan::Release() {
    result_.reset();
    unlisted_.clear();
}

bool LocalScan::Run() {
    Release();
    failure_.clear();
    const std::string& root = project_.rootPath;
    // A root that exists but cannot be listed must fail like a missing one: an empty result
    // would make the synchronisation delete every file on the server.
    auto entries = platform::fs::ListFolder(root);
    if (!entries) {
        failure_ = "the root folder " + root + " cannot be opened";
        if (!rootMissingReported_) {
            rootMissingReported_ = true;
            log_.Warning("project '" + project_.projectName + "' cannot open root folder");
        }
        return false;
    }
    rootMissingReported_ = false;
    const std::string current = folders_.LocalResultPath(project_.projectName);
    const std::string old = current + ".old";
    const std::string mark = UnsyncedMark(folders_, project_.projectName);
    if (platform::fs::IsFile(mark)) {
        // The cycle of the result there never ended (the program was killed): it is a scan, not
        // the state after a synchronisation, and the result before stays the memory of the last.
        platform::fs::Delete(current);
    } else if (platform::fs::IsFile(current)) {
        platform::fs::Delete(old);
        platform::fs::Move(current, old);
    }
    CreateMark(mark);

    ScanResultIndex result;
    Walk walk(result);
    // One listing serves the files and then the folders of a folder.
    ListFiles(walk, root, *entries, std::string());
    for (const auto& e : *entries) {
        if (shuttingDown_.load()) {
            break;
        }
        if (CountsAsFolder(e)) {
            Visit(walk, platform::JoinPath(root, e.name), e.name, e.name);
        }
    }
    walk.before.reset();
    if (shuttingDown_.load()) {
        failure_ = "the client is stopping";
        return false;
    }
    result.Finish(ScanResultIndex::Lookups::Times);
    if (!WriteLocalResult(current, result)) {
        failure_ = "unable to write " + current + ": " + platform::LastSystemErrorText();
        // The result before stays the memory of the last synchronisation.
        platform::fs::Move(old, current);
        platform::fs::Delete(mark);
        log_.Warning("project '" + project_.projectName + "': " + failure_);
        unlisted_.clear();
        return false;
    }
    result_ = std::move(result);
    return true;
}

void LocalScan::Visit(Walk& walk, const std::string& path, const std::string& relative,
                      const std::string& name) {
    if (FolderNameFiltered(name, project_.folderFilters)) {
        return;
    }
    if (!NameCanTravel(name)) {
        if (platform::fs::IsFolder(path)) {
            ReportName(std::string(platform::ParentPart(relative)), name);
        }
        return;
    }
    auto entries = platform::fs::ListFolder(path);
    if (!entries) {
        // What cannot be read is no evidence of a deletion: the folder keeps what it had.
        if (platform::fs::IsFolder(path)) {
            log_.Warning("project '" + project_.projectName + "': folder " + Escaped(relative) +
                         " cannot be read, its files stay as they were until it can");
            unlisted_.push_back(relative);
            KeepEntries(walk, relative);
        }
        return;
    }
    ListFiles(walk, path, *entries, relative);
    for (const auto& e : *entries) {
        if (shuttingDown_.load()) {
            return;
        }
        if (CountsAsFolder(e)) {
            Visit(walk, platform::JoinPath(path, e.name), relative + "\\" + e.name, e.name);
        }
    }
}

void LocalScan::KeepEntries(Walk& walk, const std::string& relative) {
    if (!walk.beforeRead) {
        walk.beforeRead = true;
        walk.before.emplace();
        const std::string old = folders_.LocalResultPath(project_.projectName) + ".old";
        if (!walk.before->Load(old, ScanResultIndex::Lookups::Names)) {
            walk.before.reset();
        }
    }
    if (!walk.before) {
        return;
    }
    const ScanResultIndex& before = *walk.before;
    for (const ScanFolder& folder : before.Folders()) {
        if (!Below(folder.name, relative)) {
            continue;
        }
        for (std::size_t i = 0; i < folder.fileCount; ++i) {
            const ScanFile& f = before.Files()[folder.firstFile + i];
            if (!f.complete) {
                break;
            }
            walk.Add(folder.name, before.Name(f), f.time);
        }
    }
}

void LocalScan::ListFiles(Walk& walk, const std::string& path,
                          const std::vector<platform::fs::DirEntry>& entries,
                          const std::string& relative) {
    const std::string folder = FolderText(relative);
    for (const auto& e : entries) {
        if (shuttingDown_.load()) {
            return;
        }
        if (!e.isFolder && IsReceivingName(e.name)) {
            // What an interrupted download left behind; no download is running now.
            if (removeLeftovers_) {
                platform::fs::Delete(platform::JoinPath(path, e.name));
            }
            continue;
        }
        if (CountsAsFolder(e)) {
            continue;
        }
        if (FileNameFiltered(e.name, project_.fileFilters) || e.name.starts_with('~')) {
            continue;
        }
        if (!NameCanTravel(e.name) || !protocol::FitsFileRequests(folder, e.name)) {
            ReportName(relative, e.name);
            continue;
        }
        walk.Add(relative, e.name, e.lastWrite);
    }
}

void LocalScan::ReportName(const std::string& relative, const std::string& name) {
    log_.Warning("project '" + project_.projectName + "': the name " +
                 Escaped(FolderText(relative)) + "\\" + Escaped(name) +
                 " cannot be synchronised and is left out");
}

}  // namespace quillbox::client
