#include "server/logs/AppendLine.h"

#include "common/text/Text.h"
#include "platform/File.h"

namespace quillbox::server {

bool AppendLine(const std::string& path, const std::string& utf8Line) {
    platform::File file;
    platform::File::Mode mode;
    mode.access = platform::File::Access::Write;
    mode.create = true;
    mode.ownerOnly = true;  // users, addresses and file names: for the owner alone
    if (file.Open(path, mode) != platform::FileError::None) {
        return false;
    }
    if (file.SeekToEnd() != platform::FileError::None) {
        return false;
    }
    // Every line of these logs becomes a line here: no text in it can start another.
    std::string bytes = TextToBytes(EscapedForLog(utf8Line));
    bytes += "\r\n";
    // One write for the whole line, so a line is never split by another writer.
    return file.Write(bytes.data(), bytes.size()) == platform::FileError::None;
}

}  // namespace quillbox::server
