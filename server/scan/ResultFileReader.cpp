#include "server/scan/ResultFileReader.h"

#include <algorithm>
#include <cstring>

namespace quillbox::server {

namespace {

constexpr std::size_t kBufferSize = 1 << 20;

bool OpenAndDescribe(platform::File& file, const std::string& path, WrittenResult& out) {
    platform::File::Mode mode;
    mode.access = platform::File::Access::Read;
    platform::FileTime access = 0, change = 0;
    return file.Open(path, mode) == platform::FileError::None &&
           file.Id(out.id) == platform::FileError::None &&
           file.Length(out.length) == platform::FileError::None &&
           file.Times(access, out.lastWrite, change) == platform::FileError::None;
}

}  // namespace

bool ResultFileReader::Describe(const std::string& path, WrittenResult& written) {
    platform::File file;
    return OpenAndDescribe(file, path, written);
}

bool ResultFileReader::Open(const std::string& path, const WrittenResult& written) {
    WrittenResult now;
    if (!written.known || !OpenAndDescribe(file_, path, now)) {
        return false;
    }
    buffer_.resize(kBufferSize);
    bufferStart_ = 0;
    bufferLength_ = 0;
    position_ = 0;
    return now.id == written.id && now.length == written.length &&
           now.lastWrite == written.lastWrite;
}

bool ResultFileReader::Read(std::uint64_t offset, std::size_t length, std::string& out) {
    out.clear();
    while (out.size() < length) {
        const std::uint64_t at = offset + out.size();
        if (at >= bufferStart_ && at < bufferStart_ + bufferLength_) {
            const std::size_t from = static_cast<std::size_t>(at - bufferStart_);
            const std::size_t n = std::min(bufferLength_ - from, length - out.size());
            out.append(buffer_.data() + from, n);
            continue;
        }
        if (at != position_) {
            if (file_.Seek(static_cast<std::int64_t>(at)) != platform::FileError::None) {
                return false;
            }
            position_ = at;
        }
        std::size_t got = 0;
        if (file_.Read(buffer_.data(), buffer_.size(), got) != platform::FileError::None ||
            got == 0) {
            return false;
        }
        bufferStart_ = at;
        bufferLength_ = got;
        position_ = at + got;
    }
    return true;
}

}  // namespace quillbox::server
