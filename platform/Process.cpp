#include "platform/Process.h"

#include <cstdlib>

#include <limits.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/Path.h"

namespace quillbox::platform {

std::string HomeExpanded(const std::string& path) {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0' || path.empty() || path[0] != '~' ||
        (path.size() > 1 && path[1] != '/')) {
        return path;
    }
    return std::string(home) + path.substr(1);
}

std::string ExecutableFolder() {
    std::vector<char> buf(PATH_MAX);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) {
            return CurrentDirectory();
        }
        if (static_cast<std::size_t>(n) < buf.size()) {
            const std::string exe(buf.data(), static_cast<std::size_t>(n));
            const std::string_view parent = ParentPart(exe);
            return parent.empty() ? std::string("/") : std::string(parent);
        }
        buf.resize(buf.size() * 2);
    }
}

std::string CurrentDirectory() {
    std::vector<char> buf(PATH_MAX);
    for (;;) {
        if (::getcwd(buf.data(), buf.size()) != nullptr) {
            return std::string(buf.data());
        }
        if (errno != ERANGE) {
            return std::string();
        }
        buf.resize(buf.size() * 2);
    }
}

bool ChangeDirectory(const std::string& path) {
    return ::chdir(ToNativePath(path).c_str()) == 0;
}

int CurrentProcessId() {
    return static_cast<int>(::getpid());
}

bool ProcessIsRunning(int pid) {
    if (pid <= 0) {
        return false;
    }
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool StandardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

int StandardErrorColumns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) {
        return 0;
    }
    return size.ws_col;
}

}  // namespace quillbox::platform
