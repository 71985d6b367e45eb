#include "xmlconfig/AtomicFile.h"

#include <array>
#include <cstdint>

#include "platform/FileSystem.h"
#include "platform/Random.h"

namespace quillbox {

namespace {

// A random suffix, so that two writers of the same target never share a temporary file.
std::string TempNameFor(std::string_view target) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::array<std::uint8_t, 6> random{};
    platform::RandomBytes(random);
    std::string name(target);
    name += ".tmp";
    for (std::uint8_t b : random) {
        name += kHex[b >> 4];
        name += kHex[b & 15];
    }
    return name;
}

}  // namespace

AtomicFile::~AtomicFile() {
    Discard();
}

bool AtomicFile::Open(std::string_view target, unsigned mode) {
    Discard();
    failed_ = false;
    unsent_ = 0;
    target_ = std::string(target);
    temp_ = TempNameFor(target);
    platform::File::Mode open;
    open.access = platform::File::Access::Write;
    open.create = true;
    open.truncate = true;
    if (file_.Open(temp_, open) != platform::FileError::None) {
        temp_.clear();
        failed_ = true;
        return false;
    }
    // Before any content arrives, so a secret never sits in a file others may read.
    if (mode != 0 && !platform::fs::SetMode(temp_, mode)) {
        Discard();
        failed_ = true;
        return false;
    }
    return true;
}

bool AtomicFile::Write(std::string_view bytes) {
    if (failed_ || !file_.IsOpen()) {
        failed_ = true;
        return false;
    }
    if (!bytes.empty() && file_.Write(bytes.data(), bytes.size()) != platform::FileError::None) {
        failed_ = true;
    }
    Written(bytes.size());
    return !failed_;
}

// A large file goes to the disk while it is written, so that Commit's flush waits less.
void AtomicFile::Written(std::uint64_t bytes) {
    constexpr std::uint64_t kWriteBackStep = 8u << 20;
    unsent_ += bytes;
    if (unsent_ >= kWriteBackStep) {
        file_.StartWriteBack();
        unsent_ = 0;
    }
}

bool AtomicFile::CopyFrom(const platform::File& source, std::uint64_t offset,
                          std::uint64_t length) {
    if (failed_ || !file_.IsOpen()) {
        failed_ = true;
        return false;
    }
    if (length > 0 && file_.CopyFrom(source, offset, length) != platform::FileError::None) {
        failed_ = true;
    }
    Written(length);
    return !failed_;
}

bool AtomicFile::Commit() {
    if (failed_ || !file_.IsOpen()) {
        Discard();
        failed_ = true;
        return false;
    }
    bool ok = file_.Flush() == platform::FileError::None;
    ok = (file_.Close() == platform::FileError::None) && ok;
    ok = ok && platform::fs::Move(temp_, target_);
    if (!ok) {
        Discard();
        failed_ = true;
        return false;
    }
    temp_.clear();
    return true;
}

void AtomicFile::Discard() {
    if (file_.IsOpen()) {
        file_.Close();
    }
    if (!temp_.empty()) {
        platform::fs::Delete(temp_);
        temp_.clear();
    }
}

}  // namespace quillbox
