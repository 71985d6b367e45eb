#include "remote/RemoteFields.h"

#include <cctype>
#include <climits>

namespace quillbox::remote {

int PortNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX) {
            value = INT_MAX;  // no port; the connect fails like for any other wrong port
        }
    }
    return static_cast<int>(negative ? -value : value);
}

}  // namespace quillbox::remote
