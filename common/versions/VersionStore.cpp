#include "common/versions/VersionStore.h"

#include <algorithm>
#include <cstdio>

#include "common/text/NameFit.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace quillbox {

namespace {

constexpr std::size_t kStampLength = 19;  // "YYYY-MM-DD_HH-MM-SS"

struct NameParts {
    std::string stem, ext;
};

// "report.txt" -> "report", ".txt"; a leading dot is part of the stem.
// The stem is shortened where the stamp and a counter would not fit beside it in one name.
NameParts SplitName(const std::string& name) {
    constexpr std::size_t kCounter = 6;  // "-" and up to five digits
    const std::size_t dot = name.find_last_of('.');
    NameParts parts{name, ""};
    if (dot != std::string::npos && dot != 0) {
        parts = {name.substr(0, dot), name.substr(dot)};
    }
    parts.stem = StemThatFits(parts.stem, 1 + kStampLength + kCounter + parts.ext.size());
    return parts;
}

bool IsDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<platform::LocalTime> ParseStamp(std::string_view s) {
    platform::LocalTime t;
    if (s.size() != kStampLength ||
        std::sscanf(std::string(s).c_str(), "%4d-%2d-%2d_%2d-%2d-%2d", &t.year, &t.month, &t.day,
                    &t.hour, &t.minute, &t.second) != 6) {
        return std::nullopt;
    }
    return t;
}

// The stamp of a version's file name, when it is a version of stem/ext: "stem~STAMP[-n]ext".
std::optional<std::string> StampOf(const std::string& entry, const NameParts& parts) {
    const std::string prefix = parts.stem + "~";
    if (entry.size() < prefix.size() + kStampLength + parts.ext.size() ||
        entry.compare(0, prefix.size(), prefix) != 0 ||
        entry.compare(entry.size() - parts.ext.size(), parts.ext.size(), parts.ext) != 0) {
        return std::nullopt;
    }
    const std::string middle =
        entry.substr(prefix.size(), entry.size() - prefix.size() - parts.ext.size());
    const std::string stamp = middle.substr(0, kStampLength);
    const std::string rest = middle.substr(kStampLength);
    if (!ParseStamp(stamp) || !(rest.empty() || (rest[0] == '-' && IsDigits(rest.substr(1))))) {
        return std::nullopt;
    }
    return middle;
}

// Any version file: a "~" followed by a stamp somewhere in the name.
std::optional<std::string> AnyStamp(const std::string& entry) {
    for (std::size_t at = entry.find('~'); at != std::string::npos; at = entry.find('~', at + 1)) {
        const std::string stamp = entry.substr(at + 1, kStampLength);
        if (ParseStamp(stamp)) {
            return stamp;
        }
    }
    return std::nullopt;
}

struct Kept {
    std::string path;
    std::string stamp;
    std::uint64_t size;
};

void Collect(const std::string& folder, std::vector<Kept>& out) {
    const auto entries = platform::fs::ListFolder(folder);
    if (!entries) {
        return;
    }
    for (const auto& e : *entries) {
        const std::string path = platform::JoinPath(folder, e.name);
        if (e.isFolder) {
            Collect(path, out);
        } else if (auto stamp = AnyStamp(e.name)) {
            out.push_back({path, *stamp + e.name, e.size});
        }
    }
}

}  // namespace

VersionStore::VersionStore(std::string folder, Limits limits, const platform::Clock& clock)
    : folder_(std::move(folder)), limits_(limits), clock_(clock) {}

std::string VersionStore::StampNow() const {
    const platform::LocalTime t = clock_.Now();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d_%02d-%02d-%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return buf;
}

bool VersionStore::Keep(const std::string& path, const std::string& relative) {
    return Put(path, relative, platform::fs::Move).has_value();
}

std::optional<std::string> VersionStore::KeepCopy(const std::string& path,
                                                  const std::string& relative) {
    return Put(path, relative, platform::fs::LinkOrCopy);
}

void VersionStore::Discard(const std::string& versionPath) {
    if (!versionPath.empty()) {
        platform::fs::Delete(versionPath);
    }
}

std::optional<std::string> VersionStore::Put(const std::string& path, const std::string& relative,
                                             bool (*transfer)(const std::string&,
                                                              const std::string&)) {
    if (!platform::fs::IsFile(path)) {
        if (platform::fs::Exists(path)) {
            return std::nullopt;
        }
        return std::string();
    }
    const std::string folder = platform::JoinPath(folder_, platform::ParentPart(relative));
    if (!platform::fs::IsFolder(folder_) && !platform::fs::MakePrivateFolder(folder_) &&
        !platform::fs::CreateFolderPath(folder_, 0700)) {
        return std::nullopt;
    }
    if (!platform::fs::IsFolder(folder) && !platform::fs::CreateFolderPath(folder, 0700)) {
        return std::nullopt;
    }
    const NameParts parts = SplitName(std::string(platform::LastPart(relative)));
    const std::string stamp = StampNow();
    std::string target = platform::JoinPath(folder, parts.stem + "~" + stamp + parts.ext);
    for (int n = 2; platform::fs::Exists(target); ++n) {
        target = platform::JoinPath(folder,
                                    parts.stem + "~" + stamp + "-" + std::to_string(n) + parts.ext);
    }
    if (!transfer(path, target)) {
        return std::nullopt;
    }
    return target;
}

std::vector<VersionStore::Version> VersionStore::List(const std::string& relative) const {
    std::vector<Version> out;
    const std::string folder = platform::JoinPath(folder_, platform::ParentPart(relative));
    const auto entries = platform::fs::ListFolder(folder);
    if (!entries) {
        return out;
    }
    const NameParts parts = SplitName(std::string(platform::LastPart(relative)));
    for (const auto& e : *entries) {
        if (e.isFolder) {
            continue;
        }
        if (auto stamp = StampOf(e.name, parts)) {
            out.push_back({platform::JoinPath(folder, e.name), *stamp, e.size});
        }
    }
    // "2026-12-24_21-50-03" sorts before "2026-12-24_21-50-03-2"; the rest sorts by time.
    std::sort(out.begin(), out.end(),
              [](const Version& a, const Version& b) { return a.keptAt < b.keptAt; });
    return out;
}

std::optional<VersionStore::Version> VersionStore::Find(const std::string& relative,
                                                        const std::string& at) const {
    const std::vector<Version> all = List(relative);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (at.empty() || it->keptAt.compare(0, at.size(), at) == 0) {
            return *it;
        }
    }
    return std::nullopt;
}

bool VersionStore::Restore(const Version& version, const std::string& target) {
    const std::string parent(platform::ParentPart(target));
    if (!parent.empty() && !platform::fs::IsFolder(parent) &&
        !platform::fs::CreateFolderPath(parent)) {
        return false;
    }
    // Beside the target first, so a failed copy never leaves a partial file under its name.
    const std::string partial =
        platform::JoinPath(parent, "~restore_" + std::string(platform::LastPart(target)));
    if (!platform::fs::CopyFile(version.path, partial, true) ||
        !platform::fs::SetLastWriteTime(partial, platform::NowFileTime()) ||
        !platform::fs::Move(partial, target)) {
        platform::fs::Delete(partial);
        return false;
    }
    return true;
}

int VersionStore::Sweep() const {
    std::vector<Kept> kept;
    Collect(folder_, kept);
    std::sort(kept.begin(), kept.end(),
              [](const Kept& a, const Kept& b) { return a.stamp < b.stamp; });
    const platform::FileTime now = platform::LocalToFileTime(clock_.Now());
    const platform::FileTime maxAge =
        static_cast<platform::FileTime>(limits_.keepDays) * 24 * 3600 * 10'000'000ULL;
    std::uint64_t total = 0;
    for (const Kept& k : kept) {
        total += k.size;
    }
    const std::uint64_t maxBytes = limits_.maxMiB * 1024 * 1024;
    int removed = 0;
    for (const Kept& k : kept) {
        const auto t = ParseStamp(k.stamp.substr(0, kStampLength));
        const bool tooOld =
            limits_.keepDays > 0 && t && platform::LocalToFileTime(*t) + maxAge < now;
        const bool tooMuch = limits_.maxMiB > 0 && total > maxBytes;
        if (!tooOld && !tooMuch) {
            continue;
        }
        if (platform::fs::Delete(k.path)) {
            total -= k.size;
            ++removed;
            // Folders left empty by the sweep go too, up to the store itself.
            for (std::string folder(platform::ParentPart(k.path));
                 folder.size() > folder_.size() && platform::fs::RemoveEmptyFolder(folder);
                 folder = std::string(platform::ParentPart(folder))) {
            }
        }
    }
    return removed;
}

}  // namespace quillbox
