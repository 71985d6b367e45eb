#include "server/admin/ObsoleteFolderSweep.h"

#include <cctype>
#include <string_view>
#include <vector>

#include "common/text/Text.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "server/logs/TimeText.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::server {
namespace {

constexpr std::int64_t kAgeLimitSeconds = 14 * 86400;
constexpr platform::FileTime kTicksPerSecond = 10'000'000;

struct Entry {
    std::string folderPath;
    std::string timestamp;
};

std::string EntryName(int n) {
    return "Folder" + std::to_string(n);
}

// The entries 1, 2, ... up to the first one without a path or a time stamp.
std::vector<Entry> ReadEntries(const XmlConfigDocument& list) {
    std::vector<Entry> entries;
    for (int n = 1;; ++n) {
        const std::string name = EntryName(n);
        Entry e{list.GetText({ObsoleteFolderSweep::kListRoot, name}, "Folderpath"),
                list.GetText({ObsoleteFolderSweep::kListRoot, name}, "Timestamp")};
        if (e.folderPath.empty() || e.timestamp.empty()) {
            return entries;
        }
        entries.push_back(std::move(e));
    }
}

void AddEntry(XmlConfigDocument& list, int n, const std::string& folderPath,
              const std::string& timestamp) {
    const std::string name = EntryName(n);
    list.AppendElement({ObsoleteFolderSweep::kListRoot}, name);
    list.SetOrAddText({ObsoleteFolderSweep::kListRoot, name}, "Folderpath", folderPath);
    list.SetOrAddText({ObsoleteFolderSweep::kListRoot, name}, "Timestamp", timestamp);
}

// 00:00 of the "%d.%m.%y" date, or now when the text is no such date.
platform::FileTime EntryDate(const std::string& timestamp, const platform::LocalTime& now) {
    if (timestamp.size() >= 5) {
        const int day = LeadingNumber(std::string_view(timestamp).substr(0, 2));
        const int month = LeadingNumber(std::string_view(timestamp).substr(3, 2));
        const int year =
            LeadingNumber(std::string_view(timestamp).substr(timestamp.size() - 2)) + 2000;
        if (year >= 1971 && year <= 2037 && month >= 1 && month <= 12 && day >= 1 && day <= 31) {
            platform::LocalTime midnight;
            midnight.year = year;
            midnight.month = month;
            midnight.day = day;
            return platform::LocalToFileTime(midnight);
        }
    }
    return platform::LocalToFileTime(now);
}

// Relative paths are taken from the working directory, so that a relative and an absolute
// spelling of one folder compare equal.
std::string Absolute(const std::string& path) {
    if (!path.empty() && platform::IsSeparator(path.front())) {
        return path;
    }
    return platform::JoinPath(platform::CurrentDirectory(), path);
}

bool Inside(const std::string& outer, const std::string& inner) {
    return platform::StaysInsideRoot(Absolute(outer), Absolute(inner));
}

bool IsFileSystemRoot(const std::string& folder) {
    if (folder.empty()) {
        return true;  // the root path was "\name" or "/name"
    }
    if (folder.size() == 2 && std::isalpha(static_cast<unsigned char>(folder[0])) &&
        folder[1] == ':') {
        return true;  // a drive
    }
    // Whatever resolves to "/" (".." climbing up, repeated separators).
    return Inside(Absolute(folder), "/");
}

// A former project root that may be considered: a real folder (no link) holding a root rights
// file, that neither is nor holds the root of a project.
bool IsCandidate(const std::string& candidate, const ProjectList& projects) {
    if (platform::fs::IsSymlink(candidate) || !platform::fs::IsFolder(candidate)) {
        return false;
    }
    const std::string rights = platform::JoinPath(candidate, "~RootRights.xml");
    if (platform::fs::IsSymlink(rights) || !platform::fs::IsFile(rights)) {
        return false;
    }
    for (const auto& p : projects) {
        if (candidate == p->rootPath || Inside(candidate, p->rootPath)) {
            return false;
        }
    }
    return true;
}

}  // namespace

ObsoleteFolderSweep::ObsoleteFolderSweep(const platform::Clock& clock, LogTarget log,
                                         std::string configFolder)
    : clock_(clock), log_(std::move(log)), configFolder_(std::move(configFolder)) {}

std::string ObsoleteFolderSweep::ListPath() const {
    return platform::JoinPath(configFolder_, "ObsoleteFolders.xml");
}

std::string ObsoleteFolderSweep::NewListPath() const {
    return platform::JoinPath(configFolder_, "ObsoleteFoldersNew.xml");
}

std::string ObsoleteFolderSweep::SweptFolder(const ProjectList& projects) {
    if (projects.Empty()) {
        return {};
    }
    const std::string& root = projects.At(0).rootPath;
    if (platform::LastPart(root).size() == root.size()) {
        return {};  // no separator: the swept folder would be the current drive's root
    }
    std::string folder(platform::ParentPart(root));
    if (IsFileSystemRoot(folder) || platform::fs::IsSymlink(folder)) {
        return {};
    }
    // A root path ending in a separator would make the project's own root the swept folder.
    for (const auto& p : projects) {
        if (Inside(p->rootPath, folder)) {
            return {};
        }
    }
    return folder;
}

void ObsoleteFolderSweep::Sweep(const ProjectList& projects) const {
    const std::string folder = SweptFolder(projects);
    if (folder.empty()) {
        return;
    }
    const auto entries = platform::fs::ListFolder(folder);
    if (!entries) {
        return;
    }
    for (const auto& e : *entries) {
        if (!e.isFolder) {
            continue;  // only folders can have been project roots
        }
        const std::string candidate = platform::JoinPath(folder, e.name);
        if (IsCandidate(candidate, projects)) {
            CheckCandidate(candidate);
        }
    }
}

void ObsoleteFolderSweep::CheckCandidate(const std::string& candidate) const {
    const platform::LocalTime now = clock_.Now();
    XmlConfigDocument list;
    if (!list.Load(ListPath())) {
        if (list.Create(ListPath(), kListRoot)) {
            AddEntry(list, 1, candidate, FormatDate(now));
            list.Save();
        }
        return;
    }
    const std::vector<Entry> entries = ReadEntries(list);
    const Entry* found = nullptr;
    for (const auto& e : entries) {
        if (e.folderPath == candidate) {
            found = &e;
            break;
        }
    }
    if (found == nullptr) {
        AddEntry(list, static_cast<int>(entries.size()) + 1, candidate, FormatDate(now));
        list.Save();
        return;
    }
    const platform::FileTime limit =
        EntryDate(found->timestamp, now) + kAgeLimitSeconds * kTicksPerSecond;
    if (platform::LocalToFileTime(now) <= limit) {
        return;
    }
    RemoveEntry(candidate);
    // The entry and the line go even when the folder cannot be removed: the next sweep finds it
    // again and starts a new period for it.
    const bool removed = platform::fs::RemoveTree(candidate);
    log_.Warning(kDeletedText);
    if (!removed) {
        log_.Warning("Obsolete folder could not be deleted: " + candidate);
    }
}

void ObsoleteFolderSweep::RemoveEntry(const std::string& candidate) const {
    XmlConfigDocument old;
    if (!old.Load(ListPath())) {
        return;
    }
    XmlConfigDocument rewritten;
    if (!rewritten.Create(NewListPath(), kListRoot)) {
        return;
    }
    int n = 0;
    for (const auto& e : ReadEntries(old)) {
        if (e.folderPath != candidate) {
            AddEntry(rewritten, ++n, e.folderPath, e.timestamp);
        }
    }
    // The rename replaces the old list in one step, so a failure keeps one of the two whole.
    if (rewritten.Save()) {
        platform::fs::Move(NewListPath(), ListPath());
    }
}

}  // namespace quillbox::server
