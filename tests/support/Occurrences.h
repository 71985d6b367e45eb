// How often a text stands in a program's log (overlapping ones counted). Test support only.
#pragma once

#include <string>

namespace quillbox::test {

inline int Occurrences(const std::string& log, const std::string& text) {
    int n = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
        ++n;
    }
    return n;
}

}  // namespace quillbox::test
