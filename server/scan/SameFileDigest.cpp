#include "server/scan/SameFileDigest.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/File.h"

namespace quillbox::server {

namespace {

// The lines of a file as TextFile::ReadLine returns them to the digest.
class DigestLineReader {
  public:
    bool Open(const std::string& path) {
        platform::File::Mode mode;
        mode.access = platform::File::Access::Read;
        return file_.Open(path, mode) == platform::FileError::None;
    }

    // The next line's bytes; false at the end (a piece shorter than two bytes).
    bool NextLine(std::string& out) {
        out.clear();
        bool sawBreak = false;
        while (!sawBreak && Fill()) {
            const char* begin = buffer_.data() + pos_;
            const char* end = buffer_.data() + length_;
            const char* lf = static_cast<const char*>(std::memchr(begin, '\n', end - begin));
            const char* stop = lf ? lf + 1 : end;
            out.append(begin, stop);
            pos_ += static_cast<std::size_t>(stop - begin);
            sawBreak = lf != nullptr;
        }
        if (out.size() < 2) {
            return false;
        }
        if (out.back() == '\n') {
            out.pop_back();
        }
        if (!out.empty() && out.back() == '\r') {
            out.pop_back();
        }
        return true;
    }

  private:
    bool Fill() {
        if (pos_ < length_) {
            return true;
        }
        if (ended_) {
            return false;
        }
        std::size_t got = 0;
        if (file_.Read(buffer_.data(), buffer_.size(), got) != platform::FileError::None ||
            got == 0) {
            ended_ = true;
            return false;
        }
        pos_ = 0;
        length_ = got;
        return true;
    }

    platform::File file_;
    std::vector<char> buffer_ = std::vector<char>(64 * 1024);
    std::size_t pos_ = 0;
    std::size_t length_ = 0;
    bool ended_ = false;
};

}  // namespace

bool SameFileDigest(const std::string& a, const std::string& b) {
    DigestLineReader ra;
    DigestLineReader rb;
    const bool openA = ra.Open(a);
    const bool openB = rb.Open(b);
    if (!openA || !openB) {
        return openA == openB;
    }
    // The digest sees the lines one after the other, so only the joined bytes matter.
    std::string la, lb;
    std::size_t ia = 0, ib = 0;
    bool endA = false, endB = false;
    for (;;) {
        while (!endA && ia == la.size()) {
            endA = !ra.NextLine(la);
            ia = 0;
        }
        while (!endB && ib == lb.size()) {
            endB = !rb.NextLine(lb);
            ib = 0;
        }
        if (endA || endB) {
            return endA && endB;
        }
        const std::size_t n = std::min(la.size() - ia, lb.size() - ib);
        if (std::memcmp(la.data() + ia, lb.data() + ib, n) != 0) {
            return false;
        }
        ia += n;
        ib += n;
    }
}

}  // namespace quillbox::server
