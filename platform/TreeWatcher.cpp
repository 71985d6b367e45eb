#include "platform/TreeWatcher.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/Path.h"

namespace quillbox::platform {
namespace {

// What makes an entry count as changed for a synchronisation: content, presence, name, times.
// Not the closing of a file opened for writing: opening one only to test its lock is no change.
constexpr std::uint32_t kWatchMask = IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                     IN_DONT_FOLLOW | IN_EXCL_UNLINK;

bool IsSubfolder(const std::string& path, const dirent& entry) {
    if (entry.d_type == DT_DIR) {
        return true;
    }
    if (entry.d_type != DT_UNKNOWN) {
        return false;
    }
    struct stat st {};
    return ::lstat((path + "/" + entry.d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> SubfolderNames(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) {
            continue;
        }
        if (IsSubfolder(path, *e)) {
            names.emplace_back(e->d_name);
        }
    }
    ::closedir(dir);
    return names;
}

bool Inside(const std::string& path, const std::string& folder) {
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

}  // namespace

TreeWatcher::TreeWatcher(Options options) : options_(options) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        openError_ = std::strerror(errno);
        return;
    }
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        openError_ = std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
    }
}

TreeWatcher::~TreeWatcher() {
    if (fd_ >= 0) {
        ::close(fd_);  // releases every watch
    }
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
    }
}

int TreeWatcher::AddOne(const std::string& path) {
    if (options_.watchLimit >= 0 &&
        watches_.size() >= static_cast<std::size_t>(options_.watchLimit)) {
        errno = ENOSPC;
        return -1;
    }
    return ::inotify_add_watch(fd_, path.c_str(), kWatchMask);
}

TreeWatcher::AddResult TreeWatcher::AddTree(int tree, const std::string& root, SkipFolder skip) {
    if (fd_ < 0) {
        return AddResult::Failed;
    }
    RemoveTree(tree);
    std::string native = ToNativePath(root);
    while (native.size() > 1 && native.back() == '/') {
        native.pop_back();
    }
    trees_[tree] = Tree{native, std::move(skip)};
    const AddResult result = AddFolders(tree, native, true);
    if (result != AddResult::Ok) {
        DropTree(tree);
    }
    return result;
}

TreeWatcher::AddResult TreeWatcher::AddFolders(int tree, const std::string& top, bool isRoot) {
    const SkipFolder& skip = trees_[tree].skip;
    std::vector<std::string> pending{top};
    while (!pending.empty()) {
        const std::string path = std::move(pending.back());
        pending.pop_back();
        const int wd = AddOne(path);
        if (wd < 0) {
            const int error = errno;
            if (error == ENOSPC) {
                return AddResult::LimitReached;
            }
            if (isRoot && path == top) {
                return error == ENOENT || error == ENOTDIR ? AddResult::Missing : AddResult::Failed;
            }
            // A folder that vanished or cannot be read meanwhile: its parent still reports.
            continue;
        }
        watches_[wd] = Watch{tree, path, isRoot && path == top};
        for (std::string& name : SubfolderNames(path)) {
            if (!skip || !skip(name)) {
                pending.push_back(path + "/" + name);
            }
        }
    }
    return AddResult::Ok;
}

void TreeWatcher::RemoveTree(int tree) {
    DropTree(tree);
    trees_.erase(tree);
}

void TreeWatcher::DropTree(int tree) {
    for (auto it = watches_.begin(); it != watches_.end();) {
        if (it->second.tree == tree) {
            ::inotify_rm_watch(fd_, it->first);
            it = watches_.erase(it);
        } else {
            ++it;
        }
    }
}

void TreeWatcher::RemoveUnder(int tree, const std::string& path) {
    for (auto it = watches_.begin(); it != watches_.end();) {
        if (it->second.tree == tree && Inside(it->second.path, path)) {
            ::inotify_rm_watch(fd_, it->first);
            it = watches_.erase(it);
        } else {
            ++it;
        }
    }
}

bool TreeWatcher::Watches(int tree) const {
    for (const auto& [wd, w] : watches_) {
        if (w.tree == tree && w.isRoot) {
            return true;
        }
    }
    return false;
}

void TreeWatcher::Handle(int wd, std::uint32_t mask, std::string_view name,
                         std::vector<Change>& out) {
    if ((mask & IN_Q_OVERFLOW) != 0) {
        out.push_back(Change{ChangeKind::Overflow, -1, {}, {}, false});
        return;
    }
    const auto it = watches_.find(wd);
    if (it == watches_.end()) {
        return;  // a watch removed meanwhile
    }
    const Watch watch = it->second;
    if ((mask & IN_IGNORED) != 0) {
        watches_.erase(it);
        return;
    }
    if ((mask & (IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
        // A subfolder's own end is reported by its parent; the root's is the tree's end.
        if (watch.isRoot) {
            DropTree(watch.tree);
            out.push_back(Change{ChangeKind::RootGone, watch.tree, watch.path, {}, true});
        }
        return;
    }
    const bool isFolder = (mask & IN_ISDIR) != 0;
    const std::string path = watch.path + "/" + std::string(name);
    if (isFolder && (mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
        const SkipFolder& skip = trees_[watch.tree].skip;
        if ((!skip || !skip(name)) &&
            AddFolders(watch.tree, path, false) == AddResult::LimitReached) {
            DropTree(watch.tree);
            out.push_back(Change{ChangeKind::LimitReached, watch.tree, watch.path, {}, true});
            return;
        }
    }
    if (isFolder && (mask & IN_MOVED_FROM) != 0) {
        // Its watches would go on reporting from wherever it went.
        RemoveUnder(watch.tree, path);
    }
    const bool removed = (mask & (IN_DELETE | IN_MOVED_FROM)) != 0;
    out.push_back(Change{removed ? ChangeKind::Removed : ChangeKind::Written, watch.tree,
                         watch.path, std::string(name), isFolder,
                         (mask & (IN_CREATE | IN_MOVED_TO)) != 0});
}

bool TreeWatcher::Wait(int timeoutMs, std::vector<Change>& out) {
    if (fd_ < 0) {
        return false;
    }
    std::array<pollfd, 2> fds{pollfd{fd_, POLLIN, 0}, pollfd{wakeFd_, POLLIN, 0}};
    const int n = ::poll(fds.data(), fds.size(), timeoutMs < 0 ? -1 : timeoutMs);
    if (n <= 0) {
        return true;  // time-out or a signal
    }
    if ((fds[1].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(wakeFd_, &count, sizeof count);
    }
    if (overflowSimulated_.exchange(false)) {
        out.push_back(Change{ChangeKind::Overflow, -1, {}, {}, false});
    }
    // Everything queued so far, so that a caller that was woken sees what happened before.
    alignas(inotify_event) std::array<char, 64 * 1024> buffer;
    for (;;) {
        const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
        if (got <= 0) {
            break;  // EAGAIN: nothing more queued
        }
        for (ssize_t at = 0; at < got;) {
            inotify_event event{};
            std::memcpy(&event, buffer.data() + at, sizeof event);
            const char* name = buffer.data() + at + sizeof event;
            Handle(event.wd, event.mask,
                   event.len > 0 ? std::string_view(name, ::strnlen(name, event.len))
                                 : std::string_view(),
                   out);
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
    return true;
}

void TreeWatcher::SimulateOverflow() {
    overflowSimulated_ = true;
    Wake();
}

void TreeWatcher::Wake() {
    if (wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t put = ::write(wakeFd_, &one, sizeof one);
    }
}

}  // namespace quillbox::platform
