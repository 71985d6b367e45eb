// Watches whole folder trees for changes (inotify): one watch per folder, new folders watched as
// they appear, moved-away folders dropped. Everything but Wake belongs to one thread, the one
// that calls Wait; Wake may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillbox::platform {

struct TreeWatcherOptions {
    // The most watches the watcher may hold; adding one more fails as when the system's limit
    // of watches is reached. Negative: only the system's limit applies (tests set it).
    int watchLimit = -1;
};

class TreeWatcher {
  public:
    using Options = TreeWatcherOptions;

    enum class AddResult { Ok, LimitReached, Missing, Failed };

    enum class ChangeKind {
        Written,       // created, written, moved in, or its times or attributes changed
        Removed,       // deleted or moved away
        RootGone,      // the tree's root folder itself was deleted or moved; its watches are gone
        LimitReached,  // a new folder could not be watched; the tree's watches were removed
        Overflow       // the system dropped events; anything in any tree may have changed
    };

    struct Change {
        ChangeKind kind = ChangeKind::Written;
        int tree = -1;       // as given to AddTree; -1 for Overflow
        std::string folder;  // the folder holding the entry, with "/" between its parts
        std::string name;    // the entry's name; empty for RootGone, LimitReached, Overflow
        bool isFolder = false;
        bool arrived = false;  // Written: the entry was created or moved in
    };

    // Folders whose own name makes this true are not watched (nor anything below them).
    using SkipFolder = std::function<bool(std::string_view name)>;

    explicit TreeWatcher(Options options = {});
    ~TreeWatcher();
    TreeWatcher(const TreeWatcher&) = delete;
    TreeWatcher& operator=(const TreeWatcher&) = delete;

    // False when the system refused a watcher (its limit of watcher instances); the text says why.
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& OpenError() const { return openError_; }

    // Watches root and every folder below it (symbolic links are not followed). On
    // LimitReached or Failed the tree holds no watches afterwards.
    AddResult AddTree(int tree, const std::string& root, SkipFolder skip = {});
    void RemoveTree(int tree);
    bool Watches(int tree) const;
    std::size_t WatchCount() const { return watches_.size(); }

    // Waits up to timeoutMs (< 0: without limit) for changes or a Wake, then appends what
    // arrived to out. False when the watcher is not open.
    bool Wait(int timeoutMs, std::vector<Change>& out);
    void Wake();
    // Test seam, any thread: the next Wait reports an Overflow as if the system had dropped
    // events.
    void SimulateOverflow();

  private:
    struct Watch {
        int tree = -1;
        std::string path;
        bool isRoot = false;
    };
    struct Tree {
        std::string root;
        SkipFolder skip;
    };

    // Watches path and the folders below it; false when the limit was reached.
    AddResult AddFolders(int tree, const std::string& path, bool isRoot);
    int AddOne(const std::string& path);
    void RemoveUnder(int tree, const std::string& path);
    void Handle(int wd, std::uint32_t mask, std::string_view name, std::vector<Change>& out);
    void DropTree(int tree);

    Options options_;
    int fd_ = -1;
    int wakeFd_ = -1;
    std::string openError_;
    std::atomic<bool> overflowSimulated_{false};
    std::unordered_map<int, Watch> watches_;  // by watch descriptor
    std::unordered_map<int, Tree> trees_;
};

}  // namespace quillbox::platform
