#include "platform/SystemError.h"

#include <cerrno>
#include <cstring>

namespace quillbox::platform {

std::string SystemErrorText(int err) {
    char buffer[256] = {};
    // The GNU form returns the text, which need not be the buffer.
    return ::strerror_r(err, buffer, sizeof buffer);
}

std::string LastSystemErrorText() {
    return SystemErrorText(errno);
}

}  // namespace quillbox::platform
