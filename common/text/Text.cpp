#include "common/text/Text.h"

#include <cstdint>
#include <limits>

namespace quillbox {
namespace {

// Decodes one code point at text[i]; returns its length, 0 when the sequence is invalid.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b0 = byte(i);
    std::size_t len = b0 < 0x80           ? 1
                      : (b0 >> 5) == 0x6  ? 2
                      : (b0 >> 4) == 0xE  ? 3
                      : (b0 >> 3) == 0x1E ? 4
                                          : 0;
    if (len == 0 || i + len > text.size()) {
        return 0;
    }
    if (len == 1) {
        cp = b0;
        return 1;
    }
    cp = b0 & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return len;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string TextToBytes(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        std::size_t len = DecodeUtf8(utf8, i, cp);
        if (len == 0) {
            out += utf8[i++];
            continue;
        }
        i += len;
        if (cp >= 0x10000) {  // a surrogate pair: two code units, two low bytes
            char32_t v = cp - 0x10000;
            out += static_cast<char>((0xD800 + (v >> 10)) & 0xFF);
            out += static_cast<char>((0xDC00 + (v & 0x3FF)) & 0xFF);
        } else {
            out += static_cast<char>(cp & 0xFF);
        }
    }
    return out;
}

std::string BytesToText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char c : bytes) {
        AppendUtf8(out, static_cast<unsigned char>(c));
    }
    return out;
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        std::size_t len = DecodeUtf8(text, i, cp);
        if (len == 0) {
            return false;
        }
        i += len;
    }
    return true;
}

std::string Utf8OrLatin1(std::string_view text) {
    return IsValidUtf8(text) ? std::string(text) : BytesToText(text);
}

bool NameCanTravel(std::string_view name) {
    if (name.find_first_not_of(' ') == std::string_view::npos) {
        return false;
    }
    for (std::size_t i = 0; i < name.size();) {
        char32_t cp = 0;
        std::size_t len = DecodeUtf8(name, i, cp);
        if (len == 0 || cp > 0xFF || cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == '\\') {
            return false;
        }
        i += len;
    }
    return true;
}

std::string PrintableForLog(std::string_view text, std::size_t maxCharacters) {
    std::string out;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++characters) {
        if (characters == maxCharacters) {
            return out + "...";
        }
        char32_t cp = 0;
        const std::size_t len = DecodeUtf8(text, i, cp);
        if (len == 0 || cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
            out += '?';
            i += len == 0 ? 1 : len;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::string EscapedForLog(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    constexpr char kHex[] = "0123456789abcdef";
    auto escape = [&](unsigned value) {
        switch (value) {
            case '\r':
                out += "\\r";
                return;
            case '\n':
                out += "\\n";
                return;
            default:
                out += "\\x";
                out += kHex[(value >> 4) & 0xF];
                out += kHex[value & 0xF];
        }
    };
    for (std::size_t i = 0; i < line.size();) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        // A tab can neither start a line nor steer a terminal, and the logs' own lines indent
        // with it.
        if ((c >= 0x20 && c < 0x7F) || c == '\t') {
            out += static_cast<char>(c);  // the common case, ASCII text
            ++i;
            continue;
        }
        char32_t cp = 0;
        const std::size_t len = DecodeUtf8(line, i, cp);
        if (len == 0) {
            escape(c);
            ++i;
        } else if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
            escape(static_cast<unsigned>(cp));
            i += len;
        } else {
            out.append(line.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::int32_t LeadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > kLimit) {
            value = kLimit;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > std::numeric_limits<std::int32_t>::max()) {
        value = std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace quillbox
