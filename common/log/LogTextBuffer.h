// The text box contents of a log window: lines end with CR LF, and before a line is added to a
// box that holds 500 entries the oldest one is removed. Pure data; one thread at a time.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace quillbox {

class LogTextBuffer {
  public:
    static constexpr std::size_t kMaxEntries = 500;

    // Appends a text-box line ("...\r\n"); returns how many characters were removed from the
    // start first (0 when nothing was removed).
    std::size_t Append(const std::string& line);
    void Clear();

    const std::string& Text() const { return text_; }
    // Lines as the text box counts them: line breaks + 1 (the empty line after the last break).
    std::size_t LineCount() const { return lineLengths_.size() + 1; }
    std::size_t InsertionPoint() const { return text_.size(); }

  private:
    std::string text_;
    std::deque<std::size_t> lineLengths_;  // complete lines, CR LF included
    std::size_t tailLength_ = 0;           // characters after the last CR LF
};

}  // namespace quillbox
