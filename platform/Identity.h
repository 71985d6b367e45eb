// Who the running process is, and taking on the identity of a folder's owner. Main thread
// only, before any other thread starts.
#pragma once

#include <string>

namespace quillbox::platform {

// When the process runs as root and path belongs to another user, the process becomes that
// user (group first, supplementary groups dropped), so that everything it creates there
// belongs to the same user as the rest. True when nothing had to change or the change
// succeeded; false, with the reason in error, when it failed.
bool BecomeOwnerOf(const std::string& path, std::string& error);

}  // namespace quillbox::platform
