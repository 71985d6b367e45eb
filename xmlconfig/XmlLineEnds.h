// The end-of-line handling of XML, before anything else reads a document: CR LF and a CR alone
// become LF; every other byte, an LF followed by a CR included, stays. A CR that a text must keep
// is written as the reference "&#13;", which this leaves alone. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace quillbox {

inline std::string XmlLineEnds(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\r') {
            out += in[i];
            continue;
        }
        out += '\n';
        if (i + 1 < in.size() && in[i + 1] == '\n') {
            ++i;
        }
    }
    return out;
}

}  // namespace quillbox
