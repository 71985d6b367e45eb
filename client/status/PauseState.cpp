#include "client/status/PauseState.h"

#include <algorithm>

#include "client/ClientConfiguration.h"
#include "client/status/SmallFile.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::client {

bool PauseState::IsPaused(std::string_view project) const {
    return paused_.find(project) != paused_.end();
}

bool PauseState::AllPaused(const std::vector<std::string>& names) const {
    return !names.empty() &&
           std::all_of(names.begin(), names.end(), [this](const auto& n) { return IsPaused(n); });
}

void PauseState::Resume(const std::string& project) {
    paused_.erase(project);
}

std::string PauseState::PathIn(const ClientFolders& folders) {
    return WorkingPath(folders.config, "Paused.txt");
}

PauseState PauseState::Read(const std::string& path) {
    PauseState state;
    std::string text;
    if (!platform::fs::ReadWholeFile(path, text)) {
        return state;
    }
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            state.paused_.insert(std::move(line));
        }
        start = end + 1;
    }
    return state;
}

bool PauseState::Write(const std::string& path) const {
    if (paused_.empty()) {
        return !platform::fs::Exists(path) || platform::fs::Delete(path);
    }
    std::string text;
    for (const auto& name : paused_) {
        text += name;
        text += '\n';
    }
    return WriteSmallFile(path, text);
}

int ChangePause(const ClientFolders& folders, const std::string& which, bool pause,
                std::string& out) {
    // Named as the user finds it.
    const std::string shown =
        platform::AbsoluteFrom(platform::CurrentDirectory(), folders.ConfigFile());
    XmlConfigDocument document;
    if (!document.Load(folders.ConfigFile()) || !document.HasRoot(kClientConfigRoot)) {
        out += "Unable to read the client configuration " + shown + "\n";
        return 1;
    }
    ClientConfiguration config;
    ReadClientConfiguration(document, config);
    std::vector<std::string> names;
    for (const auto& project : config.projects) {
        if (which == "all" || project->projectName == which) {
            names.push_back(project->projectName);
        }
    }
    if (names.empty()) {
        out += which == "all" ? "No projects available!\n"
                              : "No project '" + which + "' in " + shown + "\n";
        return 1;
    }
    const std::string path = PauseState::PathIn(folders);
    PauseState state = PauseState::Read(path);
    for (const auto& name : names) {
        pause ? state.Pause(name) : state.Resume(name);
    }
    // A name the configuration no longer holds is forgotten on a resume of all.
    if (!pause && which == "all") {
        state = PauseState{};
    }
    if (!state.Write(path)) {
        out += "The pause could not be stored in " + path + "\n";
        return 1;
    }
    for (const auto& name : names) {
        out += "Project '" + name + "': " +
               (pause ? "paused; it makes no cycle until it is resumed\n"
                      : "resumed; a running client synchronises it within a minute\n");
    }
    return 0;
}

}  // namespace quillbox::client
