#include "platform/Path.h"

#include <vector>

namespace quillbox::platform {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

std::string ToNativePath(std::string_view path) {
    std::string out(path);
    for (char& c : out) {
        if (c == '\\') {
            c = '/';
        }
    }
    return out;
}

std::string JoinPath(std::string_view a, std::string_view b) {
    if (a.empty()) {
        return std::string(b);
    }
    if (b.empty()) {
        return std::string(a);
    }
    const bool aEnds = IsSeparator(a.back());
    const bool bStarts = IsSeparator(b.front());
    std::string out(a);
    if (aEnds && bStarts) {
        out.append(b.substr(1));
    } else if (aEnds || bStarts) {
        out.append(b);
    } else {
        out.push_back('\\');
        out.append(b);
    }
    return out;
}

namespace {

std::size_t LastSeparator(std::string_view path) {
    for (std::size_t i = path.size(); i > 0; --i) {
        if (IsSeparator(path[i - 1])) {
            return i - 1;
        }
    }
    return std::string_view::npos;
}

struct Normalized {
    bool absolute = false;
    std::vector<std::string_view> parts;
};

// Splits at either separator and resolves "." and ".." without touching the disk. A ".." that
// climbs above the start of a relative path is kept, so such a path never matches a root below.
Normalized Normalize(std::string_view path) {
    Normalized n;
    n.absolute = !path.empty() && IsSeparator(path.front());
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t j = i;
        while (j < path.size() && !IsSeparator(path[j])) {
            ++j;
        }
        std::string_view part = path.substr(i, j - i);
        if (part.empty() || part == ".") {
            // nothing
        } else if (part == "..") {
            if (!n.parts.empty() && n.parts.back() != "..") {
                n.parts.pop_back();
            } else if (!n.absolute) {
                n.parts.push_back(part);
            }
        } else {
            n.parts.push_back(part);
        }
        i = j + 1;
    }
    return n;
}

}  // namespace

std::string_view ParentPart(std::string_view path) {
    const std::size_t sep = LastSeparator(path);
    return sep == std::string_view::npos ? std::string_view() : path.substr(0, sep);
}

std::string_view LastPart(std::string_view path) {
    const std::size_t sep = LastSeparator(path);
    return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

bool StaysInsideRoot(std::string_view root, std::string_view path) {
    const Normalized r = Normalize(root);
    const Normalized p = Normalize(path);
    if (r.absolute != p.absolute || p.parts.size() < r.parts.size()) {
        return false;
    }
    for (std::size_t i = 0; i < r.parts.size(); ++i) {
        if (r.parts[i] != p.parts[i]) {
            return false;
        }
    }
    // Below a relative root (".") a path may still climb out with leading ".." parts.
    for (std::size_t i = r.parts.size(); i < p.parts.size(); ++i) {
        if (p.parts[i] == "..") {
            return false;
        }
    }
    return true;
}

std::string AbsoluteFrom(std::string_view base, std::string_view path) {
    const std::string joined =
        !path.empty() && IsSeparator(path.front()) ? std::string(path) : JoinPath(base, path);
    const Normalized n = Normalize(joined);
    std::string out = n.absolute ? "/" : "";
    for (std::size_t i = 0; i < n.parts.size(); ++i) {
        out.append(i == 0 ? "" : "/").append(n.parts[i]);
    }
    return out.empty() ? "." : out;
}

std::optional<std::string> RelativeBelow(std::string_view root, std::string_view path) {
    if (!StaysInsideRoot(root, path)) {
        return std::nullopt;
    }
    const Normalized r = Normalize(root);
    const Normalized p = Normalize(path);
    if (p.parts.size() == r.parts.size()) {
        return std::nullopt;
    }
    std::string out;
    for (std::size_t i = r.parts.size(); i < p.parts.size(); ++i) {
        if (!out.empty()) {
            out.push_back('\\');
        }
        out.append(p.parts[i]);
    }
    return out;
}

}  // namespace quillbox::platform
