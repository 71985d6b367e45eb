#include "client/scan/LocalScan.h"

#include <cstdio>
#include <set>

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

std::string Joined(const std::string& relative, const std::string& name) {
    return relative.empty() ? name : relative + "\\" + name;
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

void LocalScan::SetNames(protocol::NameRule names) {
    if (names != names_) {
        names_ = names;
        tree_.reset();  // the kept tree holds the names of the rule before
    }
}

void LocalScan::Release() {
    result_.reset();
    unlisted_.clear();
}

bool LocalScan::Run(const LocalTreeChanges* changes) {
    Release();
    failure_.clear();
    const std::string& root = project_.rootPath;
    // A root that exists but cannot be listed must fail like a missing one: an empty result
    // would make the synchronisation delete every file on the server.
    auto entries = platform::fs::ListFolder(root);
    if (!entries) {
        tree_.reset();  // what changed meanwhile is not known: the next scan walks in full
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
    if (tree_ && changes != nullptr && !changes->Everything()) {
        // Between full scans only the folders that changed are read again.
        Update(walk, *changes, *entries);
    } else {
        auto tree = std::make_unique<LocalFolder>();
        // One listing serves the files and then the folders of a folder.
        Fill(walk, *tree, root, std::string(), *entries);
        tree_ = std::move(tree);
    }
    walk.before.reset();
    if (shuttingDown_.load()) {
        // A tree cut short is no picture of the disk: the next scan walks in full.
        tree_.reset();
        failure_ = "the client is stopping";
        return false;
    }
    Emit(walk, *tree_, std::string());
    if (!keepsTree_) {
        tree_.reset();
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

std::unique_ptr<LocalFolder> LocalScan::Visit(Walk& walk, const std::string& path,
                                              const std::string& relative,
                                              const std::string& name) {
    if (FolderNameFiltered(name, project_.folderFilters)) {
        return nullptr;
    }
    if (!protocol::NameTravels(name, names_)) {
        if (platform::fs::IsFolder(path)) {
            ReportName(std::string(platform::ParentPart(relative)), name);
        }
        return nullptr;
    }
    auto node = std::make_unique<LocalFolder>();
    node->name = name;
    auto entries = platform::fs::ListFolder(path);
    if (!entries) {
        // What cannot be read is no evidence of a deletion: the folder keeps what it had.
        if (!platform::fs::IsFolder(path)) {
            return nullptr;
        }
        ReportUnreadable(relative);
        node->unlisted = true;
        KeepEntries(walk, relative, node->kept);
        return node;
    }
    Fill(walk, *node, path, relative, *entries);
    return node;
}

void LocalScan::ReportUnreadable(const std::string& relative) {
    log_.Warning("project '" + project_.projectName + "': folder " + Escaped(relative) +
                 " cannot be read, its files stay as they were until it can");
    unlisted_.push_back(relative);
}

void LocalScan::Fill(Walk& walk, LocalFolder& node, const std::string& path,
                     const std::string& relative,
                     const std::vector<platform::fs::DirEntry>& entries) {
    node.files.Clear();
    node.children.clear();
    node.unlisted = false;
    node.kept.clear();
    ListFiles(path, entries, relative, node.files);
    for (const auto& e : entries) {
        if (shuttingDown_.load()) {
            return;
        }
        if (CountsAsFolder(e)) {
            auto child =
                Visit(walk, platform::JoinPath(path, e.name), Joined(relative, e.name), e.name);
            if (child) {
                node.children.push_back(std::move(child));
            }
        }
    }
}

LocalFolder* LocalScan::Find(const std::string& relative) const {
    LocalFolder* node = tree_.get();
    std::string_view rest = relative;
    while (node != nullptr && !rest.empty()) {
        const std::size_t cut = rest.find('\\');
        node = node->Child(std::string(rest.substr(0, cut)));
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    }
    return node;
}

void LocalScan::Update(Walk& walk, const LocalTreeChanges& changes,
                       const std::vector<platform::fs::DirEntry>& rootEntries) {
    std::vector<std::string> walked;  // read whole in this scan
    const auto whole = [&](const std::string& folder) {
        for (const std::string& top : walked) {
            if (Below(folder, top)) {
                return true;
            }
        }
        return false;
    };
    for (const auto& [folder, came] : changes.Folders()) {
        if (shuttingDown_.load()) {
            return;
        }
        if (!folder.empty() && whole(folder)) {
            continue;
        }
        std::string at = folder;
        std::set<std::string> arrived = came;
        // A folder the tree does not know: its nearest known ancestor is read again, with the
        // level below it as one that came.
        while (Find(at) == nullptr && !at.empty()) {
            const std::size_t cut = at.rfind('\\');
            arrived = {cut == std::string::npos ? at : at.substr(cut + 1)};
            at = cut == std::string::npos ? std::string() : at.substr(0, cut);
        }
        if (!at.empty() && whole(at)) {
            continue;
        }
        LocalFolder& node = *Find(at);
        const std::string path =
            at.empty() ? project_.rootPath : platform::JoinPath(project_.rootPath, at);
        std::optional<std::vector<platform::fs::DirEntry>> listed;
        if (at.empty()) {
            listed = rootEntries;
        } else {
            listed = platform::fs::ListFolder(path);
        }
        if (!listed) {
            // Gone (its parent's listing tells) or unreadable: it stays as it was.
            if (platform::fs::IsFolder(path)) {
                ReportUnreadable(at);
            }
            continue;
        }
        std::vector<std::unique_ptr<LocalFolder>> known = std::move(node.children);
        node.files.Clear();
        node.unlisted = false;
        node.kept.clear();
        ListFiles(path, *listed, at, node.files);
        for (const auto& e : *listed) {
            if (!CountsAsFolder(e)) {
                continue;
            }
            std::unique_ptr<LocalFolder> keep;
            for (auto& k : known) {
                if (k && k->name == e.name) {
                    keep = std::move(k);
                    break;
                }
            }
            if (keep && arrived.count(e.name) == 0) {
                node.children.push_back(std::move(keep));
                continue;
            }
            const std::string relative = Joined(at, e.name);
            if (auto child = Visit(walk, platform::JoinPath(path, e.name), relative, e.name)) {
                node.children.push_back(std::move(child));
            }
            walked.push_back(relative);
        }
    }
}

void LocalScan::Emit(Walk& walk, const LocalFolder& node, const std::string& relative) const {
    node.files.ForEach(
        [&](std::string_view name, std::uint64_t time) { walk.Add(relative, name, time); });
    for (const LocalTreeEntry& k : node.kept) {
        walk.Add(k.folder, k.name, k.time);
    }
    for (const auto& child : node.children) {
        Emit(walk, *child, Joined(relative, child->name));
    }
}

void LocalScan::KeepEntries(Walk& walk, const std::string& relative,
                            std::vector<LocalTreeEntry>& kept) {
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
        if (!protocol::FolderTravels(FolderText(folder.name), names_)) {
            continue;  // kept from a scan that listed more names than this one may
        }
        for (std::size_t i = 0; i < folder.fileCount; ++i) {
            const ScanFile& f = before.Files()[folder.firstFile + i];
            if (!f.complete) {
                break;
            }
            if (!protocol::FileTravels(FolderText(folder.name), before.Name(f), names_)) {
                continue;
            }
            kept.push_back(LocalTreeEntry{folder.name, std::string(before.Name(f)), f.time});
        }
    }
}

void LocalScan::ListFiles(const std::string& path,
                          const std::vector<platform::fs::DirEntry>& entries,
                          const std::string& relative, LocalFiles& files) {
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
        if (!protocol::FileTravels(folder, e.name, names_)) {
            ReportName(relative, e.name);
            continue;
        }
        files.Add(e.name, e.lastWrite);
    }
    files.Fit();
}

void LocalScan::ReportName(const std::string& relative, const std::string& name) {
    log_.Warning("project '" + project_.projectName + "': the name " +
                 Escaped(FolderText(relative)) + "\\" + Escaped(name) +
                 " cannot be synchronised and is left out");
}

}  // namespace quillbox::client
