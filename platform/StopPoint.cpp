#include "platform/StopPoint.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>

namespace quillbox::platform {
namespace {

const char* ArmingFile() {
    static const char* const path = std::getenv("QB_STOP_POINT_FILE");
    return path;
}

std::string ReadSmallFile(const char* path) {
    std::string text;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return text;
    }
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n > 0) {
        text.assign(buffer, static_cast<std::size_t>(n));
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// "name" or "name@fraction"; the fraction in hundredths would do, but a decimal reads better.
bool Reached(std::string_view armed, std::string_view name, std::uint64_t done,
             std::uint64_t total) {
    const std::size_t at = armed.find('@');
    if (armed.substr(0, at) != name) {
        return false;
    }
    if (at == std::string_view::npos) {
        return true;
    }
    double fraction = 0;
    const std::string_view number = armed.substr(at + 1);
    if (std::from_chars(number.data(), number.data() + number.size(), fraction).ec != std::errc{}) {
        return false;
    }
    return static_cast<double>(done) >= fraction * static_cast<double>(total);
}

}  // namespace

void StopPoint(std::string_view name) {
    StopPoint(name, 1, 1);
}

void StopPoint(std::string_view name, std::uint64_t done, std::uint64_t total) {
    const char* path = ArmingFile();
    if (path == nullptr) {
        return;
    }
    const std::string armed = ReadSmallFile(path);
    if (armed.empty() || !Reached(armed, name, done, total)) {
        return;
    }
    // Removed first: whoever gets here next, in this process or after a restart, runs on. A
    // file this process may read but not remove still stops it, once.
    static std::atomic<bool> stoppedOnce{false};
    if (::unlink(path) == 0 || (errno != ENOENT && !stoppedOnce.exchange(true))) {
        ::raise(SIGSTOP);
    }
}

}  // namespace quillbox::platform
