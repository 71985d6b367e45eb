#include "common/log/HeldLogFile.h"

#include "common/text/Text.h"
#include "common/text/TextFile.h"

namespace quillbox {

namespace {

Status Failure(platform::FileError cause, const std::string& name, int sysErrno) {
    return Status::Failure(static_cast<int>(cause), TextFile::ErrorMessage(cause, name), sysErrno);
}

}  // namespace

Status HeldLogFile::Open(const std::string& name) {
    Close();
    platform::File::Mode mode;
    mode.access = platform::File::Access::Write;
    mode.create = true;
    mode.ownerOnly = true;  // peers' names, paths and addresses: for the owner alone
    if (platform::FileError err = file_.Open(name, mode); err != platform::FileError::None) {
        return Failure(err, name, file_.LastErrno());
    }
    if (platform::FileError err = file_.Id(id_); err != platform::FileError::None) {
        Status failed = Failure(err, name, file_.LastErrno());
        Close();
        return failed;
    }
    name_ = name;
    return {};
}

void HeldLogFile::Close() {
    file_.Close();
    name_.clear();
}

bool HeldLogFile::WriteLocked(const std::string& bytes, Status& lockFailure) {
    if (platform::FileError err = file_.LockExclusive(); err != platform::FileError::None) {
        lockFailure = Failure(err, name_, file_.LastErrno());
        return false;
    }
    // One write for the whole line at the end, so a line is never split by another writer.
    const bool written = file_.SeekToEnd() == platform::FileError::None &&
                         file_.Write(bytes.data(), bytes.size()) == platform::FileError::None;
    file_.Unlock();
    return written;
}

Status HeldLogFile::Append(const std::string& name, const std::string& line) {
    if (file_.IsOpen() && (name != name_ || platform::FileIdAt(name) != id_)) {
        Close();
    }
    const bool wasOpen = file_.IsOpen();
    if (!wasOpen) {
        if (Status opened = Open(name); !opened) {
            return opened;
        }
    }
    const std::string bytes = TextToBytes(line) + "\r\n";
    Status lockFailure;
    if (WriteLocked(bytes, lockFailure)) {
        return {};
    }
    Close();
    if (!lockFailure.Ok() || !wasOpen) {
        return lockFailure;
    }
    // A descriptor held from before may have gone bad; one fresh try.
    if (Status opened = Open(name); !opened) {
        return opened;
    }
    if (!WriteLocked(bytes, lockFailure)) {
        Close();
    }
    return lockFailure;
}

}  // namespace quillbox
