#include "platform/Identity.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Path.h"

namespace quillbox::platform {

bool BecomeOwnerOf(const std::string& path, std::string& error) {
    if (::geteuid() != 0) {
        return true;
    }
    struct stat st {};
    if (::stat(ToNativePath(path).c_str(), &st) != 0) {
        error = std::string("cannot read the owner of ") + path + ": " + std::strerror(errno);
        return false;
    }
    if (st.st_uid == 0) {
        return true;
    }
    if (::setgroups(0, nullptr) != 0 || ::setgid(st.st_gid) != 0 || ::setuid(st.st_uid) != 0) {
        error = std::string("cannot take on the identity of the owner of ") + path + ": " +
                std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace quillbox::platform
