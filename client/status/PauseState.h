// Which projects of a client are paused: a paused project makes no cycle, whatever asks for one
// (the timer, a change in its folder, "Synchronise now"), until it is resumed. Kept in
// ".\Config\Paused.txt", one project name a line, beside the status files, so the pause survives
// a restart and the tray window, a terminal (--pause, --resume) and the headless client share it.
// Plain values; the file is read at every trigger, written by whoever pauses or resumes.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "client/ClientFolders.h"

namespace quillbox::client {

class PauseState {
  public:
    bool IsPaused(std::string_view project) const;
    // Paused: every one of names is.
    bool AllPaused(const std::vector<std::string>& names) const;
    void Pause(const std::string& project) { paused_.insert(project); }
    void Resume(const std::string& project);
    const std::set<std::string, std::less<>>& Paused() const { return paused_; }
    bool operator==(const PauseState&) const = default;

    // Config\Paused.txt of folders.
    static std::string PathIn(const ClientFolders& folders);
    // Nothing paused when the file does not exist or cannot be read: a pause that cannot be read
    // back must not stop a client for good.
    static PauseState Read(const std::string& path);
    // No file when nothing is paused. True when it reached the disk.
    bool Write(const std::string& path) const;

  private:
    std::set<std::string, std::less<>> paused_;
};

// What --pause NAME|all and --resume NAME|all do to the state of the client in folders:
// 0 with what changed in out, 1 with the reason when the configuration cannot be read or names
// no such project. A running client follows it from its next trigger on.
int ChangePause(const ClientFolders& folders, const std::string& which, bool pause,
                std::string& out);

}  // namespace quillbox::client
