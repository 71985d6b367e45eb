#include "server/session/AddressRange.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quillbox::server {

namespace {

std::optional<std::array<int, 4>> ParseIpv4(std::string_view text) {
    std::array<int, 4> parts{};
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= text.size()) {
            return std::nullopt;
        }
        int value = 0;
        std::size_t digits = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3) {
            value = value * 10 + (text[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0 || value > 255) {
            return std::nullopt;
        }
        parts[static_cast<std::size_t>(i)] = value;
        if (i < 3) {
            if (at >= text.size() || text[at] != '.') {
                return std::nullopt;
            }
            ++at;
        }
    }
    if (at != text.size()) {
        return std::nullopt;
    }
    return parts;
}

std::string Ipv4Range(const std::array<int, 4>& p) {
    return std::to_string(p[0]) + "." + std::to_string(p[1]) + "." + std::to_string(p[2]) + ".0/24";
}

std::optional<std::uint16_t> ParseGroup(std::string_view group) {
    if (group.empty() || group.size() > 4) {
        return std::nullopt;
    }
    std::uint16_t value = 0;
    for (const char c : group) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        value = static_cast<std::uint16_t>(value * 16 + digit);
    }
    return value;
}

// The groups of one side of "::" (or of a whole address without it); a trailing dotted IPv4
// part gives two groups.
std::optional<std::vector<std::uint16_t>> ParseGroups(std::string_view text, bool last) {
    std::vector<std::uint16_t> groups;
    if (text.empty()) {
        return groups;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = text.find(':', start);
        const std::string_view group = text.substr(
            start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
        if (colon == std::string_view::npos && last && group.find('.') != std::string_view::npos) {
            const auto v4 = ParseIpv4(group);
            if (!v4) {
                return std::nullopt;
            }
            groups.push_back(static_cast<std::uint16_t>((*v4)[0] << 8 | (*v4)[1]));
            groups.push_back(static_cast<std::uint16_t>((*v4)[2] << 8 | (*v4)[3]));
            return groups;
        }
        const auto value = ParseGroup(group);
        if (!value) {
            return std::nullopt;
        }
        groups.push_back(*value);
        if (colon == std::string_view::npos) {
            return groups;
        }
        start = colon + 1;
    }
}

std::optional<std::array<std::uint16_t, 8>> ParseIpv6(std::string_view text) {
    if (const std::size_t zone = text.find('%'); zone != std::string_view::npos) {
        text = text.substr(0, zone);
    }
    std::array<std::uint16_t, 8> out{};
    const std::size_t gap = text.find("::");
    if (gap == std::string_view::npos) {
        const auto groups = ParseGroups(text, true);
        if (!groups || groups->size() != 8) {
            return std::nullopt;
        }
        std::copy(groups->begin(), groups->end(), out.begin());
        return out;
    }
    if (text.find("::", gap + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    const auto head = ParseGroups(text.substr(0, gap), false);
    const auto tail = ParseGroups(text.substr(gap + 2), true);
    if (!head || !tail || head->size() + tail->size() > 7) {
        return std::nullopt;
    }
    std::copy(head->begin(), head->end(), out.begin());
    std::copy(tail->begin(), tail->end(), out.end() - static_cast<std::ptrdiff_t>(tail->size()));
    return out;
}

std::string Hex(std::uint16_t v) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string s;
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const int d = (v >> shift) & 0xF;
        if (d != 0 || started || shift == 0) {
            s += kDigits[d];
            started = true;
        }
    }
    return s;
}

}  // namespace

std::string AddressRange(const std::string& address) {
    if (const auto v4 = ParseIpv4(address)) {
        return Ipv4Range(*v4);
    }
    if (const auto v6 = ParseIpv6(address)) {
        const auto& g = *v6;
        const bool mapped =
            g[0] == 0 && g[1] == 0 && g[2] == 0 && g[3] == 0 && g[4] == 0 && g[5] == 0xFFFF;
        if (mapped) {
            return Ipv4Range({g[6] >> 8, g[6] & 0xFF, g[7] >> 8, g[7] & 0xFF});
        }
        return Hex(g[0]) + ":" + Hex(g[1]) + ":" + Hex(g[2]) + ":" + Hex(g[3]) + "::/64";
    }
    return address;
}

}  // namespace quillbox::server
