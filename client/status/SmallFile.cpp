#include "client/status/SmallFile.h"

#include "platform/FileSystem.h"
#include "platform/Process.h"

namespace quillbox::client {

bool WriteSmallFile(const std::string& path, const std::string& text) {
    // No flush to the disk: these files describe the moment and are rewritten soon anyway. The
    // temporary name is the process's own, since a terminal command may write beside the client.
    const std::string temp = path + "." + std::to_string(platform::CurrentProcessId()) + ".tmp";
    if (!platform::fs::WriteWholeFile(temp, text, true) || !platform::fs::Move(temp, path)) {
        platform::fs::Delete(temp);
        return false;
    }
    return true;
}

}  // namespace quillbox::client
