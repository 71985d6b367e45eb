#include "protocol/own/ListingDifference.h"

#include <algorithm>
#include <unordered_map>

#include "protocol/own/Payload.h"

namespace quillbox::protocol::own {

namespace {

constexpr std::uint8_t kFormat = 1;
enum Op : std::uint8_t { kEnd = 0, kKeep = 1, kSkip = 2, kNew = 3 };

std::uint64_t Fnv1a(std::string_view text) {
    std::uint64_t h = 1469598103934665603ull;
    for (const char c : text) {
        h = (h ^ static_cast<std::uint8_t>(c)) * 1099511628211ull;
    }
    return h;
}

std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string_view Text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void PutText(PayloadWriter& w, std::string_view text) {
    w.U32(static_cast<std::uint32_t>(text.size())).Bytes(Bytes(text));
}

std::string_view TakeText(PayloadReader& r) {
    const std::uint32_t length = r.U32();
    return Text(r.Bytes(length));
}

void AppendElement(std::string& out, std::size_t number, std::string_view body) {
    const std::string n = std::to_string(number);
    out.append("<Folder").append(n).append(">");
    out.append(body);
    out.append("</Folder").append(n).append(">");
}

}  // namespace

std::optional<ListingParts> SplitListing(std::string_view listing) {
    ListingParts parts;
    std::size_t at = 0;
    for (std::size_t number = 1;; ++number) {
        const std::string open = "<Folder" + std::to_string(number) + ">";
        const std::size_t start = listing.find(open, at);
        if (start == std::string_view::npos) {
            break;
        }
        if (number == 1) {
            parts.prefix = listing.substr(0, start);
        } else if (number == 2) {
            parts.separator = listing.substr(at, start - at);
        } else if (listing.substr(at, start - at) != parts.separator) {
            return std::nullopt;
        }
        const std::string close = "</Folder" + std::to_string(number) + ">";
        const std::size_t bodyStart = start + open.size();
        const std::size_t end = listing.find(close, bodyStart);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        parts.bodies.push_back(listing.substr(bodyStart, end - bodyStart));
        at = end + close.size();
    }
    if (parts.bodies.empty()) {
        parts.prefix = listing;
        return parts;
    }
    parts.suffix = listing.substr(at);
    // Another folder element after the last one found: numbered out of order.
    const std::size_t stray = parts.suffix.find("<Folder");
    if (stray != std::string_view::npos && stray + 7 < parts.suffix.size() &&
        parts.suffix[stray + 7] >= '0' && parts.suffix[stray + 7] <= '9') {
        return std::nullopt;
    }
    return parts;
}

std::vector<std::uint64_t> BodyDigests(const ListingParts& parts) {
    std::vector<std::uint64_t> out;
    out.reserve(parts.bodies.size());
    for (const std::string_view body : parts.bodies) {
        out.push_back(Fnv1a(body));
    }
    return out;
}

Sha256Digest ListingDigest(std::string_view listing) {
    Sha256 sha;
    sha.Add(Bytes(listing));
    return sha.Finish();
}

std::vector<std::uint8_t> MakeListingDifference(const std::vector<std::uint64_t>& old,
                                                const ListingParts& current,
                                                const Sha256Digest& currentDigest) {
    PayloadWriter w;
    w.U8(kFormat).Bytes(currentDigest);
    PutText(w, current.prefix);
    PutText(w, current.separator);
    PutText(w, current.suffix);
    std::unordered_map<std::uint64_t, std::size_t> where;
    for (std::size_t i = 0; i < old.size(); ++i) {
        where.emplace(old[i], i);
    }
    std::size_t next = 0;  // the old element the next kept one must be
    std::uint32_t kept = 0;
    const auto flush = [&] {
        if (kept > 0) {
            w.U8(kKeep).U32(kept);
            kept = 0;
        }
    };
    for (const std::string_view body : current.bodies) {
        const std::uint64_t digest = Fnv1a(body);
        if (next < old.size() && old[next] == digest) {
            ++kept;
            ++next;
            continue;
        }
        const auto found = where.find(digest);
        if (found != where.end() && found->second > next) {
            flush();
            w.U8(kSkip).U32(static_cast<std::uint32_t>(found->second - next));
            next = found->second + 1;
            kept = 1;
            continue;
        }
        flush();
        w.U8(kNew);
        PutText(w, body);
    }
    flush();
    w.U8(kEnd);
    return w.Take();
}

namespace {

// The contents of a held listing's folder elements in order, read piece by piece: only the
// element being read is held.
class BodyReader {
  public:
    explicit BodyReader(const ListingSource& source) : source_(source) {}

    // The next element's content; false at the end of the listing (or when it breaks off).
    bool Next(std::string_view& body) {
        Compact();
        const std::string n = std::to_string(++number_);
        const std::string open = "<Folder" + n + ">";
        const std::string close = "</Folder" + n + ">";
        std::size_t start = 0;
        if (!Find(open, start)) {
            return false;
        }
        at_ = start + open.size();
        std::size_t end = 0;
        if (!Find(close, end)) {
            return false;
        }
        body = std::string_view(buffer_).substr(at_, end - at_);
        at_ = end + close.size();
        return true;
    }

  private:
    static constexpr std::size_t kPiece = 64 * 1024;

    bool Find(const std::string& tag, std::size_t& where) {
        std::size_t from = at_;
        for (;;) {
            where = buffer_.find(tag, from);
            if (where != std::string::npos) {
                return true;
            }
            from = buffer_.size() >= tag.size() ? buffer_.size() - tag.size() + 1 : at_;
            from = std::max(from, at_);
            const std::size_t old = buffer_.size();
            buffer_.resize(old + kPiece);
            const std::size_t got = source_(buffer_.data() + old, kPiece);
            buffer_.resize(old + got);
            if (got == 0) {
                return false;
            }
        }
    }
    void Compact() {
        if (at_ > 0) {
            buffer_.erase(0, at_);
            at_ = 0;
        }
    }

    const ListingSource& source_;
    std::string buffer_;
    std::size_t at_ = 0;
    std::size_t number_ = 0;
};

}  // namespace

bool ApplyListingDifference(const ListingSource& base, std::span<const std::uint8_t> difference,
                            const ListingSink& sink) {
    PayloadReader r(difference);
    if (r.U8() != kFormat) {
        return false;
    }
    const std::span<const std::uint8_t> wanted = r.Bytes(kSha256Size);
    const std::string_view prefix = TakeText(r);
    const std::string_view separator = TakeText(r);
    const std::string_view suffix = TakeText(r);
    if (!r.Ok()) {
        return false;
    }
    Sha256 sha;
    const auto put = [&](std::string_view piece) {
        sha.Add(Bytes(piece));
        return sink(piece);
    };
    BodyReader held(base);
    std::size_t number = 0;
    std::string element;
    const auto add = [&](std::string_view body) {
        element.clear();
        if (number > 0) {
            element.append(separator);
        }
        AppendElement(element, ++number, body);
        return put(element);
    };
    if (!put(prefix)) {
        return false;
    }
    for (;;) {
        const std::uint8_t op = r.U8();
        if (!r.Ok()) {
            return false;
        }
        if (op == kEnd) {
            break;
        }
        if (op == kKeep || op == kSkip) {
            const std::uint32_t count = r.U32();
            for (std::uint32_t i = 0; r.Ok() && i < count; ++i) {
                std::string_view body;
                if (!held.Next(body) || (op == kKeep && !add(body))) {
                    return false;
                }
            }
        } else if (op == kNew) {
            const std::string_view body = TakeText(r);
            if (!r.Ok() || !add(body)) {
                return false;
            }
        } else {
            return false;
        }
    }
    if (!r.Complete() || !put(suffix)) {
        return false;
    }
    const Sha256Digest got = sha.Finish();
    return std::equal(got.begin(), got.end(), wanted.begin(), wanted.end());
}

std::optional<std::string> ApplyListingDifference(std::string_view base,
                                                  std::span<const std::uint8_t> difference) {
    std::size_t at = 0;
    const ListingSource source = [&](char* out, std::size_t count) {
        const std::size_t n = std::min(count, base.size() - at);
        std::copy_n(base.data() + at, n, out);
        at += n;
        return n;
    };
    std::string out;
    const ListingSink sink = [&](std::string_view piece) {
        out.append(piece);
        return true;
    };
    if (!ApplyListingDifference(source, difference, sink)) {
        return std::nullopt;
    }
    return out;
}

Sha256Digest ListingDigest(const ListingSource& source) {
    Sha256 sha;
    std::vector<char> piece(64 * 1024);
    for (std::size_t got = source(piece.data(), piece.size()); got > 0;
         got = source(piece.data(), piece.size())) {
        sha.Add(Bytes(std::string_view(piece.data(), got)));
    }
    return sha.Finish();
}

}  // namespace quillbox::protocol::own
