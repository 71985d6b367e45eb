#include "client/scan/LocalScan.h"

#include <cstdio>

#include "client/sync/SyncFilters.h"
#include "common/text/Text.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "protocol/wire/TransferNames.h"
#include "xmlconfig/XmlStreamWriter.h"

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

}  // namespace

struct LocalScan::Walk {
    explicit Walk(XmlStreamWriter& w) : writer(w) {}
    XmlStreamWriter& writer;
    int folderIndex = 1;
    int fileIndex = 1;
    int openFolder = 0;  // number of the folder element being written, 0 for none
    bool elementWritten = false;
    std::string lastFolder;
};

LocalScan::LocalScan(const ClientProject& project, ClientFolders folders, LogTarget log,
                     const std::atomic<bool>& shuttingDown)
    : project_(project),
      folders_(std::move(folders)),
      log_(std::move(log)),
      shuttingDown_(shuttingDown) {}

bool LocalScan::Run() {
    const std::string& root = project_.rootPath;
    // A root that exists but cannot be listed must fail like a missing one: an empty result
    // would make the synchronisation delete every file on the server.
    auto entries = platform::fs::ListFolder(root);
    if (!entries) {
        if (!rootMissingReported_) {
            rootMissingReported_ = true;
            log_.Warning("project '" + project_.projectName + "' cannot open root folder");
        }
        return false;
    }
    rootMissingReported_ = false;
    const std::string current = folders_.LocalResultPath(project_.projectName);
    const std::string old = current + ".old";
    platform::fs::Delete(old);
    platform::fs::Move(current, old);

    XmlStreamWriter writer;
    writer.Open(current);
    writer.StartElement("Scanresult");
    Walk walk(writer);
    // One listing serves the files and then the folders of a folder.
    ListFiles(walk, *entries, std::string(), true);
    walk.lastFolder.clear();
    for (const auto& e : *entries) {
        if (CountsAsFolder(e)) {
            Visit(walk, platform::JoinPath(root, e.name), e.name, e.name);
        }
    }
    // A failed write shows up when the synchronisation cannot read the result back.
    writer.Commit();
    return !shuttingDown_.load();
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
        return;
    }
    ListFiles(walk, *entries, relative, false);
    for (const auto& e : *entries) {
        if (shuttingDown_.load()) {
            return;
        }
        if (CountsAsFolder(e)) {
            Visit(walk, platform::JoinPath(path, e.name), relative + "\\" + e.name, e.name);
        }
    }
}

void LocalScan::ListFiles(Walk& walk, const std::vector<platform::fs::DirEntry>& entries,
                          const std::string& relative, bool isRoot) {
    walk.fileIndex = 1;
    XmlStreamWriter& w = walk.writer;
    for (const auto& e : entries) {
        if (shuttingDown_.load()) {
            return;
        }
        if (CountsAsFolder(e)) {
            continue;
        }
        if (FileNameFiltered(e.name, project_.fileFilters) || e.name.starts_with('~')) {
            continue;
        }
        if (!NameCanTravel(e.name)) {
            ReportName(relative, e.name);
            continue;
        }
        if (!isRoot && relative != walk.lastFolder) {
            if (walk.elementWritten) {
                ++walk.folderIndex;
            }
            walk.lastFolder = relative;
        }
        if (walk.openFolder != walk.folderIndex) {
            if (walk.openFolder != 0) {
                w.EndElement();
            }
            w.StartElement("Folder" + std::to_string(walk.folderIndex));
            w.TextElement("Foldername",
                          relative.empty() ? std::string(protocol::kRootFolderName) : relative);
            walk.openFolder = walk.folderIndex;
        }
        w.StartElement("File" + std::to_string(walk.fileIndex));
        w.TextElement("Filename", e.name);
        w.TextElement("TimeLow", std::to_string(static_cast<std::uint32_t>(e.lastWrite)));
        w.TextElement("TimeHigh", std::to_string(static_cast<std::uint32_t>(e.lastWrite >> 32)));
        w.EndElement();
        ++walk.fileIndex;
        walk.elementWritten = true;
    }
}

void LocalScan::ReportName(const std::string& relative, const std::string& name) {
    const std::string where = relative.empty() ? std::string(protocol::kRootFolderName) : relative;
    log_.Warning("project '" + project_.projectName + "': the name " + Escaped(where) + "\\" +
                 Escaped(name) + " cannot be synchronised and is left out");
}

}  // namespace quillbox::client
