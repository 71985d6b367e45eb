#include "client/status/SmallFile.h"

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

namespace quillbox::client {

bool WriteSmallFile(const std::string& path, const std::string& text) {
    // No flush to the disk: these files describe the moment and are rewritten soon anyway. The
    // temporary name is the process's own, since a terminal command may write beside the client.
    const std::string temp = path + "." + std::to_string(platform::CurrentProcessId()) + ".tmp";
    platform::File file;
    platform::File::Mode mode;
    mode.access = platform::File::Access::Write;
    mode.create = true;
    mode.truncate = true;
    mode.ownerOnly = true;
    bool ok = file.Open(temp, mode) == platform::FileError::None &&
              file.Write(text.data(), text.size()) == platform::FileError::None;
    ok = file.Close() == platform::FileError::None && ok;
    if (!ok || !platform::fs::Move(temp, path)) {
        platform::fs::Delete(temp);
        return false;
    }
    return true;
}

}  // namespace quillbox::client
