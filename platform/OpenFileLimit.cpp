#include "platform/OpenFileLimit.h"

#include <sys/resource.h>

#include <fstream>

namespace quillbox::platform {

namespace {

// Without a hard limit, the kernel's own ceiling for one process.
rlim_t KernelCeiling() {
    std::ifstream in("/proc/sys/fs/nr_open");
    unsigned long long value = 0;
    return in >> value && value > 0 ? static_cast<rlim_t>(value) : 1024 * 1024;
}

}  // namespace

std::optional<RaisedLimit> RaiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return std::nullopt;
    }
    const rlim_t target = limit.rlim_max == RLIM_INFINITY ? KernelCeiling() : limit.rlim_max;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= target) {
        return std::nullopt;
    }
    const RaisedLimit raised{limit.rlim_cur, target};
    limit.rlim_cur = target;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return std::nullopt;
    }
    return raised;
}

}  // namespace quillbox::platform
