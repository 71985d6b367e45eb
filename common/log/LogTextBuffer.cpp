#include "common/log/LogTextBuffer.h"

namespace quillbox {

std::size_t LogTextBuffer::Append(const std::string& line) {
    std::size_t removed = 0;
    // The box counts the empty line after the last break, so 500 entries make 501 lines.
    if (LineCount() > kMaxEntries) {
        // The whole oldest line goes, however long it is, so the text always starts a line.
        removed = lineLengths_.front();
        lineLengths_.pop_front();
        text_.erase(0, removed);
    }
    std::size_t start = text_.size() - tailLength_;
    text_ += line;
    for (std::size_t i = text_.find("\r\n", start); i != std::string::npos;
         i = text_.find("\r\n", start)) {
        lineLengths_.push_back(i + 2 - start);
        start = i + 2;
    }
    tailLength_ = text_.size() - start;
    return removed;
}

void LogTextBuffer::Clear() {
    text_.clear();
    lineLengths_.clear();
    tailLength_ = 0;
}

}  // namespace quillbox
