#include "client/sync/SentSteps.h"

#include <map>
#include <memory>
#include <set>
#include <utility>

#include "platform/FileSystem.h"

namespace quillbox::client {
namespace {

using Key = std::pair<std::string, std::string>;

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', from);
        out.push_back(line.substr(from, tab - from));
        if (tab == std::string::npos) {
            return out;
        }
        from = tab + 1;
    }
}

bool WriteText(const std::string& path, const std::string& text) {
    return platform::fs::WriteWholeFile(path, text, true);  // names of the project's files
}

}  // namespace

std::vector<SentStep> LoadSentSteps(const std::string& path) {
    std::vector<SentStep> steps;
    std::string text;
    if (!platform::fs::IsFile(path) || !platform::fs::ReadWholeFile(path, text)) {
        return steps;
    }
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::vector<std::string> f = Fields(text.substr(from, end - from));
        from = end + 1;
        if (f.size() != 4 || (f[0] != "U" && f[0] != "D") || f[2].empty() || f[3].empty()) {
            continue;  // a damaged line is left out: at worst a step is decided once more
        }
        SentStep s{f[2], f[3], f[0] == "D", 0};
        try {
            s.time = f[0] == "U" ? std::stoull(f[1]) : 0;
        } catch (...) {
            continue;
        }
        steps.push_back(std::move(s));
    }
    return steps;
}

bool SaveSentSteps(const std::string& path, const std::vector<SentStep>& steps) {
    if (steps.empty()) {
        return !platform::fs::IsFile(path) || platform::fs::Delete(path);
    }
    std::string text;
    for (const SentStep& s : steps) {
        text += std::string(s.deleted ? "D" : "U") + "\t" +
                (s.deleted ? "" : std::to_string(s.time)) + "\t" + s.folder + "\t" + s.file + "\n";
    }
    const std::string temporary = path + ".new";
    if (!WriteText(temporary, text)) {
        platform::fs::Delete(temporary);
        return false;
    }
    return platform::fs::Move(temporary, path);
}

namespace {

// Orders (folder, file) pairs of strings and of views alike.
struct ByFolderAndFile {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        const std::string_view af = a.first, bf = b.first;
        return af < bf || (af == bf && std::string_view(a.second) < std::string_view(b.second));
    }
};

}  // namespace

std::function<bool(std::string_view, std::string_view)> StepFiles(
    const std::vector<SentStep>& steps) {
    auto files = std::make_shared<std::set<std::pair<std::string, std::string>, ByFolderAndFile>>();
    for (const SentStep& s : steps) {
        files->emplace(s.folder, s.file);
    }
    return [files](std::string_view folder, std::string_view file) {
        return files->count(std::pair<std::string_view, std::string_view>(folder, file)) != 0;
    };
}

std::optional<ScanResultIndex> ApplySentSteps(const ScanResultIndex& server,
                                              const ScanResultIndex* serverBefore,
                                              const std::vector<SentStep>& steps,
                                              std::vector<SentStep>& stillPending) {
    stillPending.clear();
    if (steps.empty() || serverBefore == nullptr) {
        return std::nullopt;
    }
    // A step is pending while the listing shows its file as the listing before did.
    std::map<Key, const SentStep*> pending;
    for (const SentStep& s : steps) {
        const auto now = server.FindTime(s.folder, s.file);
        const auto before = serverBefore->FindTime(s.folder, s.file);
        const bool sameAsBefore = now == before;
        const bool shown = s.deleted ? !now : (now && *now == s.time);
        if (sameAsBefore && !shown) {
            pending[{s.folder, s.file}] = &s;
            stillPending.push_back(s);
        }
    }
    if (pending.empty()) {
        return std::nullopt;
    }
    ScanResultIndex out;
    std::map<std::string, std::vector<const SentStep*>> added;  // uploads the listing lacks
    for (const auto& [key, s] : pending) {
        if (!s->deleted && !server.FindTime(s->folder, s->file)) {
            added[s->folder].push_back(s);
        }
    }
    for (const ScanFolder& folder : server.Folders()) {
        out.AddFolder(folder.name, folder.invisible);
        for (std::size_t i = 0; i < folder.fileCount; ++i) {
            const ScanFile& f = server.Files()[folder.firstFile + i];
            const std::string name(server.Name(f));
            std::uint64_t time = f.time;
            if (const auto it = pending.find({folder.name, name}); it != pending.end()) {
                if (it->second->deleted) {
                    continue;
                }
                time = it->second->time;
            }
            out.AddFile(name, time, f.write, f.complete);
        }
        if (const auto it = added.find(folder.name); it != added.end()) {
            for (const SentStep* s : it->second) {
                out.AddFile(s->file, s->time, true, true);
            }
            added.erase(it);
        }
    }
    for (const auto& [folder, list] : added) {
        out.AddFolder(folder);
        for (const SentStep* s : list) {
            out.AddFile(s->file, s->time, true, true);
        }
    }
    out.Finish(ScanResultIndex::Lookups::Both);
    return out;
}

}  // namespace quillbox::client
